#pragma once
// Kernel handles as the system lists them, for tests of what code leaves behind.
// GetProcessHandleCount answers 0 under Wine; NtQuerySystemInformation's extended handle list
// (SystemExtendedHandleInformation) counts them, for any process of the session. Link ntdll.

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The values of the handles that the process holds; nothing when the list could not be read.
inline std::optional<std::vector<uintptr_t>> ListKernelHandles(DWORD process_id) {
  struct Entry {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle_value;
    ULONG granted_access;
    USHORT creator_back_trace_index;
    USHORT object_type_index;
    ULONG handle_attributes;
    ULONG reserved;
  };
  struct List {
    ULONG_PTR count;
    ULONG_PTR reserved;
    Entry entries[1];
  };
  constexpr auto kSystemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
  constexpr auto kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<uint8_t> buffer(1 << 20);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(kSystemExtendedHandleInformation, buffer.data(),
                                 static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(needed > buffer.size() ? needed + (1 << 16) : buffer.size() * 2);
      continue;
    }
    if (status < 0) return std::nullopt;
    const auto* list = reinterpret_cast<const List*>(buffer.data());
    std::vector<uintptr_t> handles;
    for (ULONG_PTR i = 0; i < list->count; ++i) {
      if (list->entries[i].process_id == process_id) {
        handles.push_back(list->entries[i].handle_value);
      }
    }
    return handles;
  }
  return std::nullopt;
}

// The calling process's handles by value, each with its object's type ("Event", "Thread").
// Empty when the list could not be read.
inline std::map<uintptr_t, std::wstring> ListOwnKernelHandles() {
  std::map<uintptr_t, std::wstring> handles;
  const auto values = ListKernelHandles(GetCurrentProcessId());
  if (!values) return handles;
  std::vector<uint8_t> type(1024);
  for (const uintptr_t value : *values) {
    std::wstring& name = handles[value];
    ULONG length = 0;
    if (NtQueryObject(reinterpret_cast<HANDLE>(value), ObjectTypeInformation, type.data(),
                      static_cast<ULONG>(type.size()), &length) >= 0) {
      const auto* text = reinterpret_cast<const UNICODE_STRING*>(type.data());
      if (text->Buffer) name.assign(text->Buffer, text->Length / sizeof(wchar_t));
    }
  }
  return handles;
}

// The handles that `now` holds and `before` did not, one "value type" line each; empty when none.
inline std::string NewKernelHandles(const std::map<uintptr_t, std::wstring>& before,
                                    const std::map<uintptr_t, std::wstring>& now) {
  std::string text;
  for (const auto& [value, type] : now) {
    if (before.count(value)) continue;
    text += std::to_string(value) + " " + std::string(type.begin(), type.end()) + "\n";
  }
  return text;
}

}  // namespace test_support
