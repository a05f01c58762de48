// Costs of the tag layer at start-up and on the registration report.
//
// BM_TagsInit loads the compiled-in dictionary as the run does (gunzip, JSON into the entry
// records, the checks of every entry, its scripts attached, the version values). Its floor is
// BM_FloorGunzipParse: the same file gunzipped and parsed once into a plain JSON tree, the
// least any loader must do; BM_FloorGunzip is the gunzip alone. Goal: Init at most 1.5 times
// the floor.
//
// BM_DecodeReport decodes a registration report as the drive delivers it (34 top-level
// values, the demo drive's report) into a tag tree; BM_DecodeReportAndJSON also produces the
// compact JSON the run logs. Each reports wire_us, the time the same document takes on the
// serial line at 115,200 baud (10 bits a byte): for every value one read request (6 bytes
// framed) and one answer (start byte, length, answer code, the value, check value), plus the
// opening request and answer and the closing answer. The goal is below 1 % of that time.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fiscal_store/archive.h"
#include "fn/tags/tags.h"
#include "platform/asset.h"
#include "platform/codepage.h"
#include "platform/json_decode.h"
#include "platform/log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fiscal_store::TLVGeneric;

void quiet() { platform::log::SetLevel(platform::log::Level::Warning); }

void initDictionary() {
  fn::tags::TagsDescription.clear();
  fn::tags::Init("3.5.66", false, fn::tags::common::kV1_05);
}

std::span<const unsigned char> dictionaryGzip() {
  for (const auto& f : fn::tags::detail::EmbeddedFiles()) {
    if (f.name == "tags/v1_05/tags/tags_v1_05.json") return f.gzipped;
  }
  return {};
}

void BM_TagsInit(benchmark::State& state) {
  quiet();
  for (auto _ : state) {
    // A register starts with an empty dictionary; emptying it is not Init's work.
    state.PauseTiming();
    fn::tags::TagsDescription.clear();
    state.ResumeTiming();
    fn::tags::Init("3.5.66", false, fn::tags::common::kV1_05);
    benchmark::DoNotOptimize(fn::tags::TagsDescription.size());
  }
}
BENCHMARK(BM_TagsInit)->Unit(benchmark::kMicrosecond);

void BM_FloorGunzipParse(benchmark::State& state) {
  const auto gz = dictionaryGzip();
  if (gz.empty()) state.SkipWithError("dictionary not embedded");
  for (auto _ : state) {
    auto text = platform::Gunzip(gz);
    auto json = nlohmann::json::parse(*text);
    benchmark::DoNotOptimize(json.size());
  }
}
BENCHMARK(BM_FloorGunzipParse)->Unit(benchmark::kMicrosecond);

void BM_FloorGunzip(benchmark::State& state) {
  const auto gz = dictionaryGzip();
  for (auto _ : state) {
    auto text = platform::Gunzip(gz);
    benchmark::DoNotOptimize(text->size());
  }
}
BENCHMARK(BM_FloorGunzip)->Unit(benchmark::kMicrosecond);

// Init's share that is the JSON decoding into the entry records (gunzip included).
void BM_DecodeEntries(benchmark::State& state) {
  const auto gz = dictionaryGzip();
  for (auto _ : state) {
    auto text = platform::Gunzip(gz);
    auto entries = platform::FromJSON<std::vector<fn::tags::TagEntry>>(*text);
    benchmark::DoNotOptimize(entries->size());
  }
}
BENCHMARK(BM_DecodeEntries)->Unit(benchmark::kMicrosecond);

// Init's share that is decompressing the scripts (and the dictionary once more).
void BM_GunzipAllFiles(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& f : fn::tags::detail::EmbeddedFiles()) {
      auto t = platform::Gunzip(f.gzipped);
      benchmark::DoNotOptimize(t->size());
    }
  }
}
BENCHMARK(BM_GunzipAllFiles)->Unit(benchmark::kMicrosecond);

TLVGeneric text(std::uint16_t tag, const std::string& utf8) {
  Bytes b = platform::EncodeCP866(utf8);
  return TLVGeneric(tag, static_cast<std::uint16_t>(b.size()), b);
}
TLVGeneric raw(std::uint16_t tag, Bytes b) {
  return TLVGeneric(tag, static_cast<std::uint16_t>(b.size()), std::move(b));
}

// The demo drive's registration report.
fiscal_store::ArchiveDocument report() {
  fiscal_store::ArchiveDocument d;
  d.DocType = 1;
  d.Tlvs = {
      raw(1012, {0x2F, 0x2B, 0xF0, 0x65}),
      raw(1209, {2}),
      text(1048, "ООО \"Ромашка\""),
      text(1009, "г. Москва, ул. Тверская, д. 1"),
      text(1021, "Иванов Иван Иванович"),
      text(1203, "771234567859"),
      text(1018, "7701234560  "),
      raw(1062, {2}),
      text(1187, "Магазин \"Ромашка\", торговый зал"),
      raw(1002, {0}),
      raw(1221, {0}),
      raw(1110, {0}),
      raw(1056, {1}),
      raw(1001, {0}),
      raw(1057, {0}),
      text(1036, "00000001"),
      raw(1108, {0}),
      raw(1207, {0}),
      raw(1109, {0}),
      raw(1193, {0}),
      raw(1126, {0}),
      text(1046, "ООО \"ОФД-Сервис\""),
      text(1017, "7704123450  "),
      text(1060, "www.nalog.gov.ru"),
      text(1117, "cheki@romashka.ru"),
      text(1188, "3.5.66"),
      raw(1189, {2}),
      raw(1190, {2}),
      raw(1213, {0x8D, 0x01}),
      text(1013, "12345678901234567890"),
      text(1037, "0001234567002579"),
      raw(1040, {1, 0, 0, 0}),
      text(1041, "9960440300123456"),
      raw(1077, {0x31, 0x04, 0xAD, 0x96, 0xDE, 0x4E}),
  };
  return d;
}

// Microseconds the document takes on the line at 115,200 baud.
double wireMicroseconds(const fiscal_store::ArchiveDocument& d) {
  constexpr double kByteUs = 10.0 * 1e6 / 115200.0;
  constexpr int kFrame = 1 + 2 + 2;        // start byte, length, check value
  double bytes = kFrame + 4 + kFrame + 1;  // opening request (44 n FF FF) and its answer
  for (const auto& t : d.Tlvs) {
    bytes += kFrame + 1;                      // read request 47
    bytes += kFrame + 1 + 4 + t.Data.size();  // answer code, tag, length, value
  }
  bytes += kFrame + 1 + kFrame + 1;  // the last request and its closing answer
  return bytes * kByteUs;
}

void BM_DecodeReport(benchmark::State& state) {
  quiet();
  initDictionary();
  const auto d = report();
  for (auto _ : state) {
    auto tree = fn::tags::NewDocumentFromArchive(d);
    if (tree->IsError()) state.SkipWithError("the report does not decode");
    benchmark::DoNotOptimize(tree.get());
  }
  state.counters["wire_us"] = wireMicroseconds(d);
}
BENCHMARK(BM_DecodeReport)->Unit(benchmark::kMicrosecond);

void BM_DecodeReportAndJSON(benchmark::State& state) {
  quiet();
  initDictionary();
  const auto d = report();
  for (auto _ : state) {
    auto tree = fn::tags::NewDocumentFromArchive(d);
    auto json = fn::tags::OutTagJSON(tree->OutTag());
    if (!json) state.SkipWithError("no JSON");
    benchmark::DoNotOptimize(json->size());
  }
  state.counters["wire_us"] = wireMicroseconds(d);
}
BENCHMARK(BM_DecodeReportAndJSON)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
