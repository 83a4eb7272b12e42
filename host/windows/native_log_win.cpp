#include "native_log_win.h"

#include <windows.h>

#include <cstdio>

#include "corvanta/host/text.h"
#include "corvanta/os/user_folders.h"
#include "corvanta/os/wide_text.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::host {

std::wstring NativeLogPath() {
  auto base = os::UserBaseFolder();
  if (!base) return {};
  std::wstring folder = base->wstring() + L"\\Corvanta";
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\logs";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\corvanta-native.log";
}

namespace {

void AppendLine(const std::wstring& line) {
  std::wstring path = NativeLogPath();
  if (path.empty()) return;
  // Text mode with UTF-8 encoding: a new file starts with a byte-order mark
  // and every line feed is written as CR LF.
  os::UniqueFile file(_wfopen(path.c_str(), L"a, ccs=UTF-8"));
  if (!file) return;
  std::fputws(line.c_str(), file.get());
}

LocalTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::wstring Widen(const std::string& utf8) {
  // Every message the host writes is valid UTF-8; anything else is shown
  // byte by byte rather than dropped.
  if (auto wide = os::Utf8ToWide(utf8)) return *wide;
  return *os::Utf8ToWide(Latin1ToUtf8(utf8));
}

}  // namespace

void WriteNativeLog(const std::wstring& message) {
  std::string utf8 = os::WideToUtf8(message).value_or(std::string());
  AppendLine(Widen(FormatNativeLogLine(Now(), utf8)));
}

void Win32NativeLog::Write(std::string_view message) {
  AppendLine(Widen(FormatNativeLogLine(Now(), message)));
}

}  // namespace corvanta::host
