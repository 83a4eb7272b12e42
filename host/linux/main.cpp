/*
 * Starts the Linux host and returns its result as the exit code.
 */
#include "run_linux_host.h"

int main(int argc, char** argv) { return corvanta::host::RunLinuxHost(argc, argv); }
