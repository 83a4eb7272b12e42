// Feeds arbitrary text to the profile answer's reader. Besides not crashing:
// it either refuses with one of its two errors or gives an answer whose
// notices all qualify.
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "app/features/home/data/me_response.h"

using corvanta::MeResponse;
using corvanta::MeResponseFormatError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    MeResponse me = MeResponse::fromJsonText(text);
    if (me.deviceId().empty()) std::abort();
    if (const auto& a = me.accessNotice(); a && a->message().empty()) std::abort();
    if (const auto& u = me.appUpdate()) {
      if (!(u->required() || u->recommended()) || u->updateUrl().empty() || u->message().empty()) {
        std::abort();
      }
      (void)u->signature();
    }
  } catch (const MeResponseFormatError&) {
  } catch (const std::runtime_error& e) {
    if (e.what() != corvanta::kMissingDeviceIdMessage) std::abort();
  }
  return 0;
}
