/*
 * Reads environment variables as wide text and converts names and values from and to UTF-8.
 */
#include "corvanta/os/environment.h"

#include <windows.h>

#include "corvanta/os/wide_text.h"

namespace corvanta::os {

std::optional<std::wstring> EnvironmentVariable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    // A result of 0 means either a missing or an empty variable. Only the last error tells them
    // apart, so a stale code must be cleared first.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // On success n leaves out the terminating zero, so it is below the buffer size.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    // n is the size needed, terminating zero included; the variable may have
    // grown since, so ask again.
    value.resize(n);
  }
}

std::optional<std::string> GetEnvironment(const char* name) {
  auto wide_name = Utf8ToWide(name);
  if (!wide_name) return std::nullopt;
  auto value = EnvironmentVariable(wide_name->c_str());
  if (!value) return std::nullopt;
  // A value that is not valid UTF-16 comes back as an empty string, so the variable still counts
  // as set.
  return WideToUtf8(*value).value_or(std::string());
}

EnvironmentLookup ProcessEnvironment() { return GetEnvironment; }

}  // namespace corvanta::os
