#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Files that hold the user's own data: preferences, tokens, logs. Every
// operation throws std::system_error naming the path when it fails.
namespace corvanta::os {

// Creates the folder and its missing parents. On POSIX every folder it
// creates is for the user alone (0700), and the last own_levels levels of
// the path are made so even when they already existed (when the user owns
// them, and unless they are sticky shared folders such as /tmp); the
// folders above keep their modes. On Windows the per-user
// profile folders are private already, so it only creates.
void CreatePrivateFolder(const std::filesystem::path& folder, int own_levels = 1);

// Appends data to the file, creating it (for the user alone on POSIX), and
// closes it again, so the data is in the file when the call returns. Never
// follows a symbolic link on POSIX.
void AppendToFile(const std::filesystem::path& file, std::string_view data);

// Replaces the file's contents so that a crash at any moment leaves either
// the old or the new file: a temporary file beside it (for the user alone on
// POSIX) is written, flushed to disk and renamed over it. On failure the
// temporary file is removed and the old file is untouched.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view data);

// The suffix of WriteFileAtomically's temporary file: ".tmp-" + the process id.
std::string TemporarySuffix();

// True when pid names a running process other than this one (a writer whose
// temporary file must be left alone).
bool OtherProcessRunning(long pid);

#ifndef _WIN32
// Writes all of data to fd, resuming after signals and short writes. False
// with errno set when a write fails.
bool WriteAll(int fd, std::string_view data);
#endif

}  // namespace corvanta::os
