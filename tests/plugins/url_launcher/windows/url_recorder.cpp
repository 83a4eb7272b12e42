// Stands in for the browser: appends its command line, as UTF-8, to the file
// named by CORVANTA_URL_RECORD.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  wchar_t path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"CORVANTA_URL_RECORD", path, MAX_PATH)) return 2;
  const wchar_t* line = GetCommandLineW();
  int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(), size, nullptr, nullptr);
  FILE* file = _wfopen(path, L"ab");
  if (!file) return 3;
  std::fprintf(file, "%s\n", utf8.c_str());
  std::fclose(file);
  return 0;
}
