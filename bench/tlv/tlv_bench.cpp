// Encoding a registration-report-sized structure and decoding variable-length numbers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fiscal_store/tlv/tlv.h"
#include "fiscal_store/tlv/tlv_stream.h"
#include "platform/decimal.h"

namespace {

using fiscal_store::FVLN;
using fiscal_store::STLV;
using fiscal_store::TLVByte;
using fiscal_store::TLVString;
using fiscal_store::TLVUint16;
using fiscal_store::TLVUint32;
using fiscal_store::TLVUnixTime;
using fiscal_store::VLN;

// Parses a decimal literal and takes the value straight out of the result, so it is meant for
// constants known to be well formed, such as "1.500".
platform::Decimal D(const char* text) { return platform::Decimal::Parse(text).value(); }

// About 30 values of every kind, the shape of a registration report.
STLV registrationReport() {
  STLV doc(1);
  // A fixed moment instead of the current time gives every run the same input.
  auto when = std::chrono::system_clock::time_point{} + std::chrono::seconds(1557829920);
  doc.Append(TLVString(1048, "ООО \"Ромашка\"", 256), TLVString(1018, "7701234567  ", 12),
             TLVString(1009, "г. Москва, ул. Тверская, д. 1", 256),
             TLVString(1187, "Магазин №1", 256), TLVUnixTime(1012, when), TLVUint32(1040, 1),
             TLVUint32(1038, 17), TLVString(1037, "0000000001012345  ", 20),
             TLVString(1041, "9999078900001234", 16), TLVString(1013, "00106700000123", 20),
             TLVByte(1062, 1), TLVByte(1056, 0), TLVByte(1002, 0), TLVByte(1001, 0),
             TLVByte(1109, 0), TLVByte(1110, 0), TLVByte(1126, 0), TLVByte(1221, 0),
             TLVByte(1207, 0), TLVByte(1193, 0), TLVUint16(1209, 2),
             TLVString(1017, "7704211201", 12), TLVString(1046, "ООО \"Такском\"", 256),
             TLVString(1060, "www.nalog.ru", 256), TLVString(1117, "shop@example.ru", 64),
             TLVString(1021, "Иванов И.И.", 64), TLVString(1203, "123456789012", 12),
             TLVUint32(1077, 0x12345678), VLN(1020, D("1234567")), FVLN(1023, D("1.500")));
  // A structure nested in the document makes the encoder descend one level. It is handed over by
  // shared pointer and counts as one member of the document, whatever it holds itself.
  auto agent = std::make_shared<STLV>(1223);
  agent->Append(TLVString(1005, "Москва", 256), TLVString(1016, "7701234567", 12));
  doc.AppendTag(agent);
  return doc;
}

void BM_EncodeRegistrationReport(benchmark::State& state) {
  // Built once, outside the loop, so that only ToByteArray is timed.
  STLV doc = registrationReport();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto wire = doc.ToByteArray();
    // Summed over the iterations because SetBytesProcessed wants the total for the whole run, not
    // the size of one document.
    bytes += wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["members"] = static_cast<double>(doc.Tlvs.size());
}
BENCHMARK(BM_EncodeRegistrationReport);

// Here construction and destruction of the tree are timed too; the difference from
// BM_EncodeRegistrationReport is roughly their cost.
void BM_BuildAndEncodeRegistrationReport(benchmark::State& state) {
  for (auto _ : state) {
    auto wire = registrationReport().ToByteArray();
    benchmark::DoNotOptimize(wire.data());
  }
}
BENCHMARK(BM_BuildAndEncodeRegistrationReport);

void BM_ReadTLVStream(benchmark::State& state) {
  auto wire = registrationReport().ToByteArray();
  std::span<const std::uint8_t> data(wire);
  for (auto _ : state) {
    // The first 4 bytes are the outer structure's own tag and length, 2 bytes each. Skipping them
    // gives the reader the sequence of members instead of a single value with tag 1.
    auto values = fiscal_store::ReadTLVStream(data.subspan(4));
    benchmark::DoNotOptimize(values->data());
  }
  // Leaves out the same 4 header bytes, so the rate covers just what the reader was given.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (wire.size() - 4)));
}
BENCHMARK(BM_ReadTLVStream);

// The argument is the length of the number in bytes.
void BM_Tag2VLN(benchmark::State& state) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    auto v = fiscal_store::Tag2VLN(1020, data);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Tag2VLN)->Arg(1)->Arg(4)->Arg(8);

void BM_Tag2FVLN(benchmark::State& state) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  // The leading byte of an FVLN is the position of the decimal point, so the filler 0x5A would
  // mean 90 decimals there. The sizes 2, 5 and 9 thus leave 1, 4 and 8 bytes of digits, the
  // lengths BM_Tag2VLN uses.
  data[0] = 3;
  for (auto _ : state) {
    auto v = fiscal_store::Tag2FVLN(1023, data);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Tag2FVLN)->Arg(2)->Arg(5)->Arg(9);

void BM_FVLNEncode(benchmark::State& state) {
  // Parsed before the loop, so decimal parsing stays out of the timing; three decimals make the
  // encoder handle a fraction.
  FVLN f(1023, D("12345.678"));
  for (auto _ : state) {
    auto wire = f.ToByteArray();
    benchmark::DoNotOptimize(wire.data());
  }
}
BENCHMARK(BM_FVLNEncode);

}  // namespace

BENCHMARK_MAIN();
