#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvanta::os {

// Reads one environment variable as UTF-8; nothing when it is not set. The
// folder rules take one of these so tests can hand them their own values.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own variables. On Windows the value is read as UTF-16 and
// converted; one that does not convert reads as empty (set, but unusable).
std::optional<std::string> GetEnvironment(const char* name);
EnvironmentLookup ProcessEnvironment();

#ifdef _WIN32
// The variable as the system stores it, for callers that work in wide text.
std::optional<std::wstring> EnvironmentVariable(const wchar_t* name);
#endif

}  // namespace corvanta::os
