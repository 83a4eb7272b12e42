/*
 * Supplies the log's default folder, system facts and console output on Windows. Failed version or
 * path queries give a substitute text, and console text goes to both the debugger and stderr.
 */
#include <windows.h>

#include <cstdio>

#include "app/core/logging/log_platform.h"
#include "corvanta/os/wide_text.h"

namespace corvanta::logplatform {
namespace fs = std::filesystem;

fs::path defaultBase(const EnvironmentLookup&) { return fs::temp_directory_path(); }

std::string platformName() { return "windows"; }

std::string osVersion() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  // RtlGetVersion expects the caller to fill in the structure's size first.
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                  : nullptr;
  if (!fn || fn(&info) != 0) return "Windows";
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "Windows %lu.%lu (Build %lu)", info.dwMajorVersion,
                info.dwMinorVersion, info.dwBuildNumber);
  return buffer;
}

std::string executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and on. A smaller result is the exact length without the terminator.
    if (n < path.size()) {
      path.resize(n);
      return os::WideToUtf8(path).value_or(std::string());
    }
    path.resize(path.size() * 2);
  }
}

int64_t processId() { return static_cast<int64_t>(GetCurrentProcessId()); }

void writeConsole(const std::string& text) {
  if (auto line = os::Utf8ToWide(text + "\n")) {
    OutputDebugStringW(line->c_str());
  } else {
    // Text that cannot be widened still reaches the debugger, as its raw bytes.
    OutputDebugStringA((text + "\n").c_str());
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace corvanta::logplatform
