/*
 * Converts between UTF-8 and Windows wide strings and reads environment variables in wide form.
 * The conversions reinterpret wchar_t data as char16_t and leave the checking to the shared text
 * helpers.
 */
#include "wide_text.h"

#include <windows.h>

#include "corvanta/host/native_log.h"
#include "corvanta/host/text.h"

namespace corvanta::host {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::optional<std::wstring> Utf8ToWide(std::string_view utf8) {
  auto u16 = Utf8ToUtf16(utf8);
  if (!u16) return std::nullopt;
  return std::wstring(reinterpret_cast<const wchar_t*>(u16->data()), u16->size());
}

std::optional<std::string> WideToUtf8(std::wstring_view wide) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::optional<std::wstring> EnvironmentVariable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    // An empty variable also yields 0, so the last error is cleared first; otherwise a stale
    // ERROR_ENVVAR_NOT_FOUND could make it look unset.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // On success n excludes the terminating zero, so it is below the buffer size.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n is the size needed, terminating zero included
  }
}

std::optional<std::wstring> UserBaseFolder() {
  return ChooseBaseFolder(EnvironmentVariable(L"APPDATA"), EnvironmentVariable(L"LOCALAPPDATA"));
}

}  // namespace corvanta::host
