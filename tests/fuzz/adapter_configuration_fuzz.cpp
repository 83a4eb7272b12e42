// Feeds arbitrary bytes as a Windows adapter's configuration. Besides not
// reading out of bounds: a sample it gives never has a handshake before 1970.
#include <cstdlib>

#include "corvanta/plugins/wireguard_tunnel/adapter_configuration.h"

using namespace corvanta::plugins::wireguard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto sample = ReadAdapterConfiguration({data, size});
  if (sample && sample->last_handshake < 0) std::abort();
  return 0;
}
