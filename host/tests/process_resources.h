#pragma once
// What another process of this session holds, counted from outside. GetGuiResources and
// GetProcessHandleCount do not count under Wine, so each figure comes from a source that does:
//   gdi_objects     used entries of the process's GDI handle table (its address sits in the
//                   process's PEB), read with ReadProcessMemory;
//   kernel_handles  the system's handle list (NtQuerySystemInformation), by process id;
//   windows         top-level windows and all their descendants, by process id;
//   threads         the system's thread list (a Toolhelp snapshot), by process id.
// A figure that could not be read is -1.

#include <windows.h>

struct ProcessResources {
  long long gdi_objects = -1;
  long long kernel_handles = -1;
  long long windows = -1;
  long long threads = -1;
};

ProcessResources CountProcessResources(DWORD process_id);
