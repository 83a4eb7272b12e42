// Stands in for the embeddable tunnel library: runs a service that does
// nothing but run (or fails at once, for names starting with "fail"), and records in
// stub-tunnel.log beside itself the configuration file it was given and that file's first decrypted
// line. windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

std::wstring g_name;
std::wstring g_config;
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;

std::wstring OwnFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnFolder), &self);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::string FirstLine(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "unreadable";
  std::string sealed(65536, '\0');
  DWORD got = 0;
  ReadFile(file, sealed.data(), static_cast<DWORD>(sealed.size()), &got, nullptr);
  CloseHandle(file);
  DATA_BLOB in{got, reinterpret_cast<BYTE*>(sealed.data())}, out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "sealed";
  std::string text(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return text.substr(0, text.find('\n'));
}

void Log(const std::string& line) {
  FILE* file = _wfopen((OwnFolder() + L"\\stub-tunnel.log").c_str(), L"ab");
  if (!file) return;
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

void Report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(g_status, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(g_stop);
  }
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  g_status = RegisterServiceCtrlHandlerExW(g_name.c_str(), Control, nullptr);
  if (!g_status) return;
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING);
  Log("running " + Narrow(g_name) + " " + Narrow(g_config) + " " + FirstLine(g_config));
  WaitForSingleObject(g_stop, INFINITE);
  Log("stopped " + Narrow(g_name));
  Report(SERVICE_STOPPED);
}

}  // namespace

// The service is named after the configuration file: <name>.conf.dpapi.
extern "C" __declspec(dllexport) unsigned char WireGuardTunnelService(const wchar_t* config) {
  g_config = config;
  std::wstring file = g_config.substr(g_config.find_last_of(L'\\') + 1);
  g_name = file.substr(0, file.find(L'.'));
  // A tunnel whose name starts with "fail" fails as the library does when
  // it cannot bring the adapter up: it returns before the service runs.
  if (g_name.rfind(L"fail", 0) == 0) return 0;
  SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 1 : 0;
}
