#pragma once
// Sets one environment variable of this process for a scope, then gives it back as it was: its
// old value, or unset when it had none. Tests switch stand-in settings with it.

#include <windows.h>

#include <optional>
#include <string>

namespace test_support {

// The variable's value in this process's environment block; nothing when it is not set (an
// empty value is a value).
inline std::optional<std::wstring> ReadEnvironmentVariable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // too small: the length asked for counts the terminating NUL
  }
}

class ScopedEnvironment {
 public:
  // A null `value` unsets the variable for the scope.
  ScopedEnvironment(const wchar_t* name, const wchar_t* value)
      : name_(name), previous_(ReadEnvironmentVariable(name)) {
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnvironment() {
    ::SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

}  // namespace test_support
