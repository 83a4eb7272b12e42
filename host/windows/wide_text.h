#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::host {

// UTF-8 and the system's UTF-16 wide strings, strictly: invalid input fails.
std::optional<std::wstring> Utf8ToWide(std::string_view utf8);
std::optional<std::string> WideToUtf8(std::wstring_view wide);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::wstring> EnvironmentVariable(const wchar_t* name);

// The per-user base folder: APPDATA, else LOCALAPPDATA, each only with 1 to
// 259 characters; nothing when neither is usable.
std::optional<std::wstring> UserBaseFolder();

}  // namespace corvanta::host
