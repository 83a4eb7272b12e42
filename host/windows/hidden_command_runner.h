#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "corvanta/host/device_channel.h"
#include "corvanta/host/native_log.h"

namespace corvanta::host {

// The commands that stop other VPNs on Windows, in order; only the first
// decides success.
const std::vector<std::string>& WindowsDisconnectCommands();

// The system folder (normally C:\Windows\System32), or empty.
std::wstring SystemFolder();

// Runs a system tool without a window for at most timeout_ms. The program is
// always <system folder>\<first word>.exe: the host runs elevated, and a
// search by name would also look in the program's and the current folder,
// where a planted tool would run as administrator.
class Win32CommandRunner final : public HiddenCommandRunner {
 public:
  explicit Win32CommandRunner(NativeLog& log, std::wstring system_folder = SystemFolder(),
                              DWORD timeout_ms = 5000);

  // Logs "Command exited: ..." or "CreateProcessW failed: ..."; true when the
  // tool ended with exit code 0 in time. A tool still running is left running
  // and reports 259.
  bool RunHiddenCommand(const std::string& command_line) override;

 private:
  NativeLog& log_;
  std::wstring system_folder_;
  DWORD timeout_ms_;
};

}  // namespace corvanta::host
