// Stands in for a system tool (copied as sc.exe or rasdial.exe into a folder
// a test makes): "sleep <ms>" sleeps, anything else exits with the code in
// STUB_EXIT_CODE, else 1060 (the code sc gives for a missing service).
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  const char* code = std::getenv("STUB_EXIT_CODE");
  return code ? std::atoi(code) : 1060;
}
