// Feeds arbitrary bytes to every decoder of the standard codecs. Whatever
// decodes must re-encode and decode to the same value.
#include <cstdlib>

#include "corvanta/engine/standard_codec.h"

using corvanta::engine::StandardMessageCodec;
using corvanta::engine::StandardMethodCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = StandardMessageCodec::Decode(data, size);
  if (value) {
    auto again = StandardMessageCodec::Decode(StandardMessageCodec::Encode(*value.value));
    if (!again || !(*again.value == *value.value)) std::abort();
  }
  (void)StandardMethodCodec::DecodeMethodCall(data, size);
  (void)StandardMethodCodec::DecodeEnvelope(data, size);
  return 0;
}
