/*
 * Appends to and replaces files through Win32, and tells whether another process is running.
 * WriteAll reports failure through the thread's last error, which Fail turns into a
 * std::system_error. A replacement is written in full to a temporary file beside the target and
 * then moved over it, so the target's name does not refer to half-written data.
 */
#include "corvanta/os/private_files.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "corvanta/os/utf16.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::os {
namespace fs = std::filesystem;
namespace {

std::string Utf8(const fs::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The default argument reads the last error at the call, before the body's own work can change it.
[[noreturn]] void Fail(const std::string& what, const fs::path& path,
                       DWORD error = GetLastError()) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what + " " + Utf8(path));
}

// Writes all of data; false with the thread's last error set when it fails.
bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    // WriteFile counts in a DWORD, so larger data goes out in pieces of at most 1 GiB; 2.5 GiB
    // takes at least three writes.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
    // Success with nothing written would otherwise repeat this loop forever.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}

}  // namespace

// The per-user profile folders are already private to the user on Windows.
void CreatePrivateFolder(const fs::path& folder, int) { fs::create_directories(folder); }

void AppendToFile(const fs::path& file, std::string_view data) {
  // Append access without general write access puts each write at the current end of the file,
  // even when another process has appended meanwhile.
  UniqueFileHandle handle(CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) Fail("cannot open", file);
  if (!WriteAll(handle.get(), data)) Fail("cannot write", file);
}

std::string TemporarySuffix() { return ".tmp-" + std::to_string(GetCurrentProcessId()); }

bool OtherProcessRunning(long pid) {
  if (pid <= 0 || static_cast<DWORD>(pid) == GetCurrentProcessId()) return false;
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  // Access denied still proves that the process exists.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process object can outlive its process while handles to it are open. It is signalled once
  // the process has ended, so a timeout means still running.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void WriteFileAtomically(const fs::path& path, std::string_view data) {
  fs::path temp = path;
  temp += TemporarySuffix();
  {
    UniqueFileHandle handle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) Fail("cannot create", temp);
    if (!WriteAll(handle.get(), data) || !FlushFileBuffers(handle.get())) {
      // Save the error before the cleanup calls replace it. The handle is closed first because it
      // was opened without sharing, which would make DeleteFileW fail.
      DWORD error = GetLastError();
      handle.reset();
      DeleteFileW(temp.c_str());
      Fail("cannot write", temp, error);
    }
  }
  // The block above has closed the handle by now; an open one without sharing would block the
  // move.
  if (!MoveFileExW(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    Fail("cannot rename onto", path, error);
  }
}

}  // namespace corvanta::os
