#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "corvanta/os/unique_owner.h"

namespace corvanta::plugins::wireguard {

struct ServiceHandleTraits {
  using Value = SC_HANDLE;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { CloseServiceHandle(v); }
};
using UniqueServiceHandle = os::UniqueOwner<ServiceHandleTraits>;

// What a failed step was and the system's error code, for the channel's
// details (never a key: service names and paths only).
struct ServiceError {
  std::string step;
  DWORD code = 0;
};

// One own-process service of the tunnel, by name, through the service
// manager. Every call opens what it needs and blocks: run it off the UI
// thread.
class ServiceControl {
 public:
  explicit ServiceControl(std::wstring name) : name_(std::move(name)) {}

  // Creates the service (demand start, own process, unrestricted service
  // SID), replacing one of the same name that a crashed run left behind.
  std::optional<ServiceError> Install(const std::wstring& display_name,
                                      const std::wstring& command_line);
  // Starts it and waits until it runs or stops; a database that is briefly
  // locked (1055) is retried.
  std::optional<ServiceError> Start(std::chrono::milliseconds wait);
  // SERVICE_RUNNING and its kind; nothing when the service does not exist.
  std::optional<DWORD> State();
  // Asks it to stop and waits until it has; true when it is stopped or gone.
  bool Stop(std::chrono::milliseconds wait);
  // Stops it if needed and deletes it; true when it is gone.
  bool Remove(std::chrono::milliseconds wait);

 private:
  UniqueServiceHandle Open(DWORD access, DWORD* error = nullptr);
  std::optional<DWORD> WaitWhile(SC_HANDLE service, DWORD pending, std::chrono::milliseconds wait);

  std::wstring name_;
};

}  // namespace corvanta::plugins::wireguard
