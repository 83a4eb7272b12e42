#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows only: its wchar_t is one UTF-16 unit.
namespace corvanta::os {

// UTF-8 and the system's UTF-16 wide strings, strictly: invalid input fails.
std::optional<std::wstring> Utf8ToWide(std::string_view utf8);
std::optional<std::string> WideToUtf8(std::wstring_view wide);

}  // namespace corvanta::os
