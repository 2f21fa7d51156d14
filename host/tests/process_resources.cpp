/*
 * Counts what a process holds by four separate routes and gathers the figures in one structure.
 * The GDI figure reads the other process's memory and so needs an opened handle; kernel handles,
 * windows and threads are found by process id in lists that cover more than that process. The
 * routes share no state and run one after another, so the figures are not a snapshot of a single
 * moment. A route that fails yields -1 and does not stop the others.
 */
#include "process_resources.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel_handles.h"
#include "win32/owners.h"

namespace {

// One entry of the GDI handle table, 64-bit layout.
struct GdiHandleEntry {
  uint64_t object;
  uint32_t owner;
  uint16_t unique;
  uint8_t type;  // 0: free
  uint8_t flags;
  uint64_t user_pointer;
};
// 8 + 4 + 2 + 1 + 1 + 8 bytes. The table is read as raw memory, so a different size would shift
// all later entries.
static_assert(sizeof(GdiHandleEntry) == 24, "GDI handle table entries are 24 bytes");
constexpr size_t kGdiTableEntries = 0x10000;
constexpr size_t kPebGdiTableOffset = 0xF8;

// Follows two steps in the other process: the PEB holds the table's address, and the table is then
// copied whole, 65,536 entries of 24 bytes or 1,572,864 bytes. A short read or a null address
// gives -1, never a partial count.
long long CountGdiObjects(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (!NT_SUCCESS(::NtQueryInformationProcess(process, ProcessBasicInformation, &basic,
                                              sizeof(basic), nullptr))) {
    return -1;
  }
  uint64_t table_address = 0;
  SIZE_T read = 0;
  const auto* peb = reinterpret_cast<const uint8_t*>(basic.PebBaseAddress);
  if (!::ReadProcessMemory(process, peb + kPebGdiTableOffset, &table_address,
                           sizeof(table_address), &read) ||
      read != sizeof(table_address) || table_address == 0) {
    return -1;
  }
  std::vector<GdiHandleEntry> table(kGdiTableEntries);
  if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(table_address), table.data(),
                           table.size() * sizeof(GdiHandleEntry), &read) ||
      read != table.size() * sizeof(GdiHandleEntry)) {
    return -1;
  }
  long long used = 0;
  for (const GdiHandleEntry& entry : table) {
    if (entry.type != 0) ++used;
  }
  return used;
}

long long CountKernelHandles(DWORD process_id) {
  const auto handles = test_support::ListKernelHandles(process_id);
  return handles ? static_cast<long long>(handles->size()) : -1;
}

struct WindowCount {
  DWORD process_id;
  long long count = 0;
};

// Always returns TRUE, since FALSE would end the enumeration early.
BOOL CALLBACK CountIfOwned(HWND window, LPARAM context) {
  auto* counted = reinterpret_cast<WindowCount*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == counted->process_id) ++counted->count;
  return TRUE;
}

// Descendants are checked for their own owner because a child can belong to another process than
// its parent. EnumChildWindows already goes down through all levels; recursing in the callback
// would count windows twice.
BOOL CALLBACK CountTopLevelAndDescendants(HWND window, LPARAM context) {
  CountIfOwned(window, context);
  ::EnumChildWindows(window, CountIfOwned, context);
  return TRUE;
}

long long CountWindows(DWORD process_id) {
  WindowCount counted{process_id};
  // The callback never stops the enumeration, so FALSE here means that it failed.
  if (!::EnumWindows(CountTopLevelAndDescendants, reinterpret_cast<LPARAM>(&counted))) return -1;
  return counted.count;
}

long long CountThreads(DWORD process_id) {
  win32::OwnedKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  long long count = 0;
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more;
       more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == process_id) ++count;
  }
  return count;
}

}  // namespace

ProcessResources CountProcessResources(DWORD process_id) {
  ProcessResources counted;
  win32::OwnedKernelHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
  // Without a handle the figure keeps its initial -1.
  if (process) counted.gdi_objects = CountGdiObjects(process.get());
  counted.kernel_handles = CountKernelHandles(process_id);
  counted.windows = CountWindows(process_id);
  counted.threads = CountThreads(process_id);
  return counted;
}
