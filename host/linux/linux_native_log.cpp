/*
 * Appends time-stamped lines to the native log in the user's state folder. Each write works out
 * the path again, which also asks for the folder, then formats the local time and message into one
 * line. A line that cannot be written is dropped silently, so logging never stops the caller.
 */
#include "linux_native_log.h"

#include <cstdio>
#include <ctime>

#include "corvanta_folder.h"

namespace corvanta::host {

std::string LinuxNativeLogPath() {
  std::string folder = CorvantaFolder(os::XdgBase::kState, "logs");
  return folder.empty() ? std::string() : folder + "/corvanta-native.log";
}

void LinuxNativeLog::Write(std::string_view message) {
  std::string path = LinuxNativeLogPath();
  if (path.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  LocalTime time{
      static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
      static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
      static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec)};
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return;
  std::string line = FormatNativeLogLine(time, message);
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace corvanta::host
