/*
 * Gives the Windows tests temporary folders, scoped environment variables, byte-exact file access
 * and a message pump with a time limit. TempDir and ScopedEnv undo their work in their
 * destructors, so the order of declaration decides the order of clean-up. PumpUntil serves the
 * queue of the calling thread, so it must run on the thread that owns the windows under test.
 */
#pragma once

// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace corvanta::host::testing {

// A fresh folder under %TEMP%, removed with its contents at the end.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // The process id keeps parallel runs apart and the counter keeps folders within one run apart:
    // the second folder of process 1234 ends in "1234-2". GetTempPathW's result already ends in a
    // backslash.
    path_ = std::wstring(base) + L"corvanta-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() {
    // c_str() adds one more zero after this one, which makes the two that end the list.
    std::wstring from = path_ + L'\0';  // double-zero terminated list
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // Without this flag the shell could stop the test with a dialog.
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  // A copy would delete the same folder twice.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    // Windows limits a variable to 32767 characters, so this has room for the longest one and its
    // zero.
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    // Saved before the new value is set. When nothing was read, old_ stays empty and the
    // destructor removes the variable.
    if (n > 0 && n < 32768) old_ = std::wstring(buffer, n);
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// Returns nullopt when the file cannot be opened and an empty string when it is empty. The share
// flags let it read a file that is still open for writing elsewhere.
inline std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// Replaces an existing file. The parent folder must already exist, or the result is false.
inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

// The folder of the running test program (the build's bin folder).
inline std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  // Cuts at the last backslash, so the result has none at its end.
  return folder.substr(0, folder.find_last_of(L'\\'));
}

// Runs this thread's message loop until done() or the time-out; true when
// done() held.
inline bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the time, so one that already holds returns true without
  // handling a message.
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    // Waits for a message, but at most 50 ms, so that a condition which changes without one is
    // still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 50)),
                              QS_ALLINPUT);
    MSG message;
    // Empties the queue, because the wait above does not wake again for messages it has already
    // reported.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Returns right after posting it again; going on with the loop would fetch the same quit
        // over and over.
        PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the caller
        return done();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace corvanta::host::testing
