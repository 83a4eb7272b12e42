/*
 * Runs Windows system tools without a console window and reports whether they ended with code 0.
 * The command's first word picks the executable in the system folder, while the whole line is
 * passed on as its command line. Both a failed start and a finished wait leave a line in the log.
 */
#include "hidden_command_runner.h"

#include "corvanta/os/wide_text.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::host {

const std::vector<std::string>& WindowsDisconnectCommands() {
  static const std::vector<std::string> commands = {
      "rasdial /DISCONNECT",
      "sc stop OpenVPNService",
      "sc stop OpenVPNServiceInteractive",
      "sc stop OpenVPNServiceLegacy",
  };
  return commands;
}

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  // When the buffer is too small, the call returns the size it needs, so a large n means there is
  // no path to use.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(buffer, n);
}

Win32CommandRunner::Win32CommandRunner(NativeLog& log, std::wstring system_folder, DWORD timeout_ms)
    : log_(log), system_folder_(std::move(system_folder)), timeout_ms_(timeout_ms) {}

bool Win32CommandRunner::RunHiddenCommand(const std::string& command_line) {
  std::wstring wide = os::Utf8ToWide(command_line).value_or(std::wstring());
  // "sc stop OpenVPNService" gives "sc", hence sc.exe in the system folder; without a space the
  // whole text is the tool.
  std::wstring tool = wide.substr(0, wide.find(L' '));
  std::wstring application = system_folder_ + L"\\" + tool + L".exe";

  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring writable = wide;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (system_folder_.empty() || tool.empty() ||
      !CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    // Read before the log is written, as later system calls may change the last error.
    DWORD error = system_folder_.empty() || tool.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
    log_.Write("CreateProcessW failed: " + command_line + ", error=" + std::to_string(error));
    return false;
  }
  os::UniqueHandle process(info.hProcess);
  os::UniqueHandle thread(info.hThread);

  WaitForSingleObject(process.get(), timeout_ms_);
  // Starts at 1 so that a failed query counts as failure.
  DWORD code = 1;
  DWORD queried = 0;
  if (GetExitCodeProcess(process.get(), &queried)) code = queried;
  log_.Write("Command exited: " + command_line + ", code=" + std::to_string(code));
  return code == 0;
}

}  // namespace corvanta::host
