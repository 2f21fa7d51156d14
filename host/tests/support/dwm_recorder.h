/*
 * Rewrites one slot of this executable's import table so that calls land in a recorder, and puts
 * the old address back on destruction. Recorded calls reach the object through a shared static
 * pointer, so one recorder may exist at a time. Calls made by other modules go through their own
 * tables and are not seen.
 */
#pragma once
// Replaces this program's import of DwmSetWindowAttribute with a recorder, because the
// system accepts the title-bar attribute without keeping it where it could be read back.

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

struct DwmAttributeCall {
  HWND window;
  DWORD attribute;
  DWORD size;
  BOOL value;
};

class DwmRecorder {
 public:
  DwmRecorder() { original = Patch(reinterpret_cast<void*>(&DwmRecorder::Record)); Active() = this; }
  ~DwmRecorder() {
    Active() = nullptr;
    Patch(original);
  }
  DwmRecorder(const DwmRecorder&) = delete;
  DwmRecorder& operator=(const DwmRecorder&) = delete;

  // False when the executable has no such import; a test that expects no calls needs this to tell
  // silence from a missing hook.
  bool installed() const { return original != nullptr; }
  std::vector<DwmAttributeCall> Take() { return std::exchange(calls, {}); }

 private:
  static DwmRecorder*& Active() {
    static DwmRecorder* active = nullptr;
    return active;
  }

  static HRESULT WINAPI Record(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    if (DwmRecorder* self = Active()) {
      // Stays -1 when the value is null or not the size of a BOOL, which differs from both TRUE
      // and FALSE.
      BOOL flag = -1;
      if (value != nullptr && size == sizeof(BOOL)) {
        std::memcpy(&flag, value, sizeof(flag));
      }
      self->calls.push_back({window, attribute, size, flag});
    }
    // The caller is told of success, but the call is not passed on to the system.
    return S_OK;
  }

  // Swaps the import address table entry of dwmapi.dll!DwmSetWindowAttribute in this
  // executable; yields the entry it replaced (null when there is no such import).
  static void* Patch(void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
      if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), "dwmapi.dll") != 0) {
        continue;
      }
      // The loader overwrites FirstThunk with addresses, so the names are read from
      // OriginalFirstThunk. Both arrays run in step: the name at index 3 belongs to the slot at
      // index 3.
      auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
          continue;
        }
        const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "DwmSetWindowAttribute") != 0) {
          continue;
        }
        // The table may lie in read-only memory, so the slot is made writable for the exchange and
        // then gets its former protection back.
        DWORD old_protection = 0;
        ::VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old_protection);
        void* previous = reinterpret_cast<void*>(slots->u1.Function);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
        ::VirtualProtect(&slots->u1.Function, sizeof(void*), old_protection, &old_protection);
        return previous;
      }
    }
    return nullptr;
  }

  void* original = nullptr;
  std::vector<DwmAttributeCall> calls;
};
