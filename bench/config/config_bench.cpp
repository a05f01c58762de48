// Loading a configuration file with very many keys: our decoder against nlohmann's ordered
// parser, whose member insert looks every key up first (quadratic in the number of keys).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "config/hardware.h"
#include "platform/json_decode.h"

namespace {

// A hardware.json with the usual FN section and `n` further keys nobody reads.
std::string hardwareJson(std::int64_t n) {
  std::string s = R"({"FN": {"Port": "/dev/ttyS3", "Speed": 9600})";
  for (std::int64_t i = 0; i < n; ++i) s += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  s += "}";
  return s;
}

void BM_DecodeHardwareConfig(benchmark::State& state) {
  const std::string text = hardwareJson(state.range(0));
  for (auto _ : state) {
    config::HardwareConfig cfg;
    auto st = platform::DecodeJSONOver(text, cfg);
    if (!st || cfg.FN.Speed != 9600) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(cfg);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeHardwareConfig)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond);

// What the decoder used to do: nlohmann's ordered parser. Quadratic, so only small sizes.
void BM_OrderedJsonParse(benchmark::State& state) {
  const std::string text = hardwareJson(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_OrderedJsonParse)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
