#include "module_path.h"

#include "grow_and_retry.h"

namespace standin {

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

std::wstring ModulePath(HMODULE module) {
  // A cut path comes back as long as the buffer: ask for more then.
  return GrowAndRetry<std::wstring>([module](wchar_t* buffer, size_t capacity) {
    const DWORD length = GetModuleFileNameW(module, buffer, static_cast<DWORD>(capacity));
    return length < capacity ? static_cast<size_t>(length) : capacity + 1;
  }, MAX_PATH);
}

}  // namespace standin
