// Encoding and decoding a map of five short strings: the shape of most
// channel calls. Run with --benchmark_repetitions=N to get medians.
#include <benchmark/benchmark.h>

#include "corvanta/engine/standard_codec.h"

namespace {

using namespace corvanta::engine;

EncodableValue FiveStrings() {
  return EncodableMap{{"stable_device_id", "7f3a9c2e"},
                      {"device_fingerprint", "a1b2c3d4"},
                      {"source", "registry"},
                      {"integrity_status", "ok"},
                      {"device_name", "DESKTOP-1"}};
}

void BM_EncodeMapOfFiveStrings(benchmark::State& state) {
  EncodableValue value = FiveStrings();
  for (auto _ : state) {
    auto bytes = StandardMessageCodec::Encode(value);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeMapOfFiveStrings);

void BM_DecodeMapOfFiveStrings(benchmark::State& state) {
  auto bytes = StandardMessageCodec::Encode(FiveStrings());
  for (auto _ : state) {
    auto value = StandardMessageCodec::Decode(bytes);
    benchmark::DoNotOptimize(value.value);
  }
}
BENCHMARK(BM_DecodeMapOfFiveStrings);

}  // namespace
