#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "corvanta/host/device_channel.h"
#include "corvanta/host/native_log.h"

namespace corvanta::host {

// Runs a system tool from its folder (never looked up on PATH: the host runs
// elevated, and PATH is the user's), without a shell and without a terminal:
// the command line is split at spaces into the tool's name and its
// arguments, input is /dev/null and output is discarded (or captured). Each run gets at most
// timeout_ms; a tool still running then counts as failed and is left to end
// on its own (it is reaped later). Every run is logged:
//   "Command exited: <command line>, code=<n>"  (n = 128 + signal if killed)
//   "Command timed out: <command line>, after <ms> ms"
//   "posix_spawn failed: <command line>, error=<errno>"
class LinuxCommandRunner final : public HiddenCommandRunner {
 public:
  // Where nmcli and systemctl live on Debian (/bin is the same folder).
  static constexpr const char* kSystemToolFolder = "/usr/bin";

  explicit LinuxCommandRunner(NativeLog& log, std::string tool_folder = kSystemToolFolder,
                              int timeout_ms = 5000);
  ~LinuxCommandRunner() override;

  bool RunHiddenCommand(const std::string& command_line) override;
  // As above, also handing back what the tool wrote to its standard output
  // (at most 64 KiB).
  bool RunCapturing(const std::string& command_line, std::string& output);

 private:
  bool Run(const std::string& command_line, std::string* output);
  void ReapFinished();

  NativeLog& log_;
  std::string tool_folder_;
  int timeout_ms_;
  std::vector<pid_t> left_running_;
};

// Other VPNs on Linux: NetworkManager's active VPN connections (brought down
// one by one; success means listing them and bringing each down worked, so
// "none active" is success), then the OpenVPN service units of Debian's
// openvpn package (only logged, as their stop needs rights the user may lack).
class LinuxVpnDisconnector final : public OtherVpnDisconnector {
 public:
  explicit LinuxVpnDisconnector(LinuxCommandRunner& runner);
  bool DisconnectOtherVpns() override;

  static const std::vector<std::string>& ServiceStopCommands();

 private:
  LinuxCommandRunner& runner_;
};

// UUIDs of the VPN connections in nmcli's terse "UUID:TYPE" listing; lines of
// other types and anything not shaped like a UUID are skipped.
std::vector<std::string> ActiveVpnUuids(const std::string& nmcli_output);

}  // namespace corvanta::host
