// Costs of the run-time formatter, the code-page converters and the rate counter.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/printf.h"
#include "platform/rate_counter.h"

namespace {

// UTF-8 text mixing Cyrillic, ASCII digits and punctuation, so the converters below meet both
// two-byte and one-byte characters.
const std::string kRussian = "ООО \"Ромашка\", кассир Иванова Мария Петровна, ИНН 7707083893";

void BM_SprintfText(benchmark::State& state) {
  // Precision 10 is below width 12, so one call has both to cut the text and to pad it.
  for (auto _ : state) benchmark::DoNotOptimize(platform::Sprintf("%12.10s", {kRussian}));
}
BENCHMARK(BM_SprintfText);

void BM_SprintfZeroFilledNumber(benchmark::State& state) {
  for (auto _ : state) {
    // Seven digits in a width of ten: three zeros go in front, 0001234567.
    benchmark::DoNotOptimize(platform::Sprintf("%010d", {std::uint32_t{1234567}}));
  }
}
BENCHMARK(BM_SprintfZeroFilledNumber);

void BM_SprintfFloat(benchmark::State& state) {
  // Rounding to three decimals gives 3.142, five characters, which the width of eight fills to
  // 0003.142.
  for (auto _ : state) benchmark::DoNotOptimize(platform::Sprintf("%08.3f", {3.14159}));
}
BENCHMARK(BM_SprintfFloat);

void BM_SprintfHexBytes(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(32, 0xAB);
  // Built once outside the loop, so its construction is not timed, unlike the braced arguments
  // above, which are made anew on each pass.
  platform::PrintfArg arg(bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        platform::Sprintf("%X", std::span<const platform::PrintfArg>(&arg, 1)));
  }
}
BENCHMARK(BM_SprintfHexBytes);

void BM_EncodeCP866(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::EncodeCP866(kRussian));
  // Counts the UTF-8 input, where a Cyrillic letter takes two bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRussian.size()));
}
BENCHMARK(BM_EncodeCP866);

void BM_DecodeWindows1251(benchmark::State& state) {
  auto bytes = platform::EncodeWindows1251(kRussian);
  for (auto _ : state) benchmark::DoNotOptimize(platform::DecodeWindows1251(bytes));
  // Counts the single-byte input: "ООО" is 3 bytes here but 6 in BM_EncodeCP866, so the two byte
  // rates do not compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeWindows1251);

void BM_RateCounterIncr(benchmark::State& state) {
  // Static so that both threads of the Threads(2) run increment the same counter; a local one
  // would give each thread its own and hide the cost of sharing.
  static platform::RateCounter counter;
  for (auto _ : state) counter.Incr();
}
BENCHMARK(BM_RateCounterIncr)->Threads(1)->Threads(2);

void BM_RateCounterRate(benchmark::State& state) {
  platform::RateCounter counter;
  // Fed before the loop, so that only reading the rate is timed.
  counter.Incr(10);
  for (auto _ : state) benchmark::DoNotOptimize(counter.Rate());
}
BENCHMARK(BM_RateCounterRate);

}  // namespace

BENCHMARK_MAIN();
