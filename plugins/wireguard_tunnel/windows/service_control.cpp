#include "service_control.h"

#include <thread>

namespace corvanta::plugins::wireguard {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

UniqueServiceHandle OpenManager(DWORD access) {
  return UniqueServiceHandle(OpenSCManagerW(nullptr, nullptr, access));
}

std::optional<DWORD> QueryState(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    return std::nullopt;
  }
  return status.dwCurrentState;
}

}  // namespace

UniqueServiceHandle ServiceControl::Open(DWORD access, DWORD* error) {
  UniqueServiceHandle manager = OpenManager(SC_MANAGER_CONNECT);
  UniqueServiceHandle service;
  if (manager) service.reset(OpenServiceW(manager.get(), name_.c_str(), access));
  if (error) *error = service ? ERROR_SUCCESS : GetLastError();
  return service;
}

std::optional<DWORD> ServiceControl::WaitWhile(SC_HANDLE service, DWORD pending,
                                               milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  std::optional<DWORD> state = QueryState(service);
  while (state == pending && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
    state = QueryState(service);
  }
  return state;
}

std::optional<ServiceError> ServiceControl::Install(const std::wstring& display_name,
                                                    const std::wstring& command_line) {
  if (!Remove(milliseconds(10000))) return ServiceError{"remove the old service", GetLastError()};
  UniqueServiceHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE | SC_MANAGER_CONNECT);
  if (!manager) return ServiceError{"open the service manager", GetLastError()};
  // A deleted service lingers until its last handle closes (1072).
  UniqueServiceHandle service;
  for (int attempt = 0; attempt < 50; ++attempt) {
    service.reset(CreateServiceW(manager.get(), name_.c_str(), display_name.c_str(),
                                 SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command_line.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr));
    if (service || GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) break;
    std::this_thread::sleep_for(milliseconds(100));
  }
  if (!service) return ServiceError{"create the service", GetLastError()};
  // The tunnel needs its own service SID for the adapter's access checks.
  // Older service managers (and Wine) answer ERROR_INVALID_LEVEL: the
  // service then runs with the account's rights, which suffice.
  SERVICE_SID_INFO sid{SERVICE_SID_TYPE_UNRESTRICTED};
  if (!ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_SERVICE_SID_INFO, &sid) &&
      GetLastError() != ERROR_INVALID_LEVEL) {
    ServiceError error{"set the service SID", GetLastError()};
    DeleteService(service.get());
    return error;
  }
  return std::nullopt;
}

std::optional<ServiceError> ServiceControl::Start(milliseconds wait) {
  DWORD error = 0;
  UniqueServiceHandle service = Open(SERVICE_START | SERVICE_QUERY_STATUS, &error);
  if (!service) return ServiceError{"open the service", error};
  const auto deadline = Clock::now() + wait;
  while (!StartServiceW(service.get(), 0, nullptr)) {
    error = GetLastError();
    if (error == ERROR_SERVICE_ALREADY_RUNNING) break;
    if (error != ERROR_SERVICE_DATABASE_LOCKED || Clock::now() >= deadline) {
      return ServiceError{"start the service", error};
    }
    std::this_thread::sleep_for(milliseconds(200));
  }
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  std::optional<DWORD> state = WaitWhile(service.get(), SERVICE_START_PENDING, left);
  if (state != SERVICE_RUNNING) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                         sizeof status, &needed);
    return ServiceError{state == SERVICE_START_PENDING ? "wait for the service" : "run the service",
                        status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
                            ? status.dwServiceSpecificExitCode
                            : status.dwWin32ExitCode};
  }
  return std::nullopt;
}

std::optional<DWORD> ServiceControl::State() {
  UniqueServiceHandle service = Open(SERVICE_QUERY_STATUS);
  if (!service) return std::nullopt;
  return QueryState(service.get());
}

bool ServiceControl::Stop(milliseconds wait) {
  DWORD error = 0;
  UniqueServiceHandle service = Open(SERVICE_STOP | SERVICE_QUERY_STATUS, &error);
  if (!service) return error == ERROR_SERVICE_DOES_NOT_EXIST;
  SERVICE_STATUS status{};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    error = GetLastError();
    if (error != ERROR_SERVICE_NOT_ACTIVE && error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL)
      return false;
  }
  std::optional<DWORD> state = QueryState(service.get());
  const auto deadline = Clock::now() + wait;
  while (state && *state != SERVICE_STOPPED && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
    state = QueryState(service.get());
  }
  return !state || *state == SERVICE_STOPPED;
}

bool ServiceControl::Remove(milliseconds wait) {
  if (!Stop(wait)) return false;
  DWORD error = 0;
  UniqueServiceHandle service = Open(DELETE, &error);
  if (!service) return error == ERROR_SERVICE_DOES_NOT_EXIST;
  return DeleteService(service.get()) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

}  // namespace corvanta::plugins::wireguard
