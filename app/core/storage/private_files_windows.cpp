#include <windows.h>

#include <system_error>

#include "app/core/storage/private_files.h"

namespace corvanta::privatefiles {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, DWORD err = GetLastError()) {
  throw std::system_error(static_cast<int>(err), std::system_category(),
                          what + " " + pathToUtf8(path));
}

fs::path fromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

}  // namespace

fs::path userConfigFolder(const EnvironmentLookup& env) {
  for (const char* name : {"APPDATA", "LOCALAPPDATA"}) {
    if (auto value = env(name); value && !value->empty()) return fromUtf8(*value);
  }
  throw std::runtime_error("neither APPDATA nor LOCALAPPDATA is set");
}

// The per-user profile folders are already private to the user on Windows.
void createPrivateFolder(const fs::path& folder) { fs::create_directories(folder); }

std::string temporarySuffix() { return ".tmp-" + std::to_string(GetCurrentProcessId()); }

bool otherProcessRunning(long pid) {
  if (pid <= 0 || static_cast<DWORD>(pid) == GetCurrentProcessId()) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

void writeAtomically(const fs::path& path, const std::string& data) {
  fs::path temp = path;
  temp += fromUtf8(temporarySuffix());
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("cannot create", temp);
  DWORD written = 0;
  BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
            written == data.size() && FlushFileBuffers(h);
  DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(temp.c_str());
    fail("cannot write", temp, err);
  }
  if (!MoveFileExW(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
    DeleteFileW(temp.c_str());
    fail("cannot rename onto", path, err);
  }
}

}  // namespace corvanta::privatefiles
