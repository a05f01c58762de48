// Costs of printing, checking and encoding a document built from tags, and of one tag script.
//
// BM_RenderCheckEncodeReceipt: a cash receipt of 50 items (name, quantity, price, way of
// settlement, kind, VAT rate and sum, total; every fifth item also an agent and its supplier's
// INN, every seventh a product code) is rendered, checked and encoded as the register does
// before printing it and sending it to the drive, in one script session (its interpreters are
// made and closed inside the timed part). Each iteration works on a fresh tree (building it is
// not timed: rendering marks the tags). The counters put the time beside the time the encoded
// TLV bytes take on the serial line at 115,200 baud (10 bits a byte): wire_us for the TLV bytes
// alone, exchange_us for the document-data exchange (one framed 0x07 request per value and its
// 6-byte answer); script_runs and states are the script runs of a document and the
// interpreters made for them. Goal: render + check + encode below 1 % of wire_us.
//
// The script costs: BM_LuaStateAlone is an interpreter opened with the five libraries and
// closed, the floor of a run in a fresh state; BM_ScriptTrivial runs "return 1" on a byte tag
// (sandbox and the whole environment); BM_Script1214 a shipped value script on a byte tag;
// BM_ScriptGoodItem the item script good.ank on one 8-child item (its environment renders the
// children). Each of them with session:0 runs alone, in a fresh interpreter as a run outside
// a session does, and with session:1 inside one session open across the iterations, as the
// runs of a document do.

#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fiscal_store/tlv/tlv.h"
#include "fn/tags/sandbox.h"
#include "fn/tags/tags.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fixed/quantity.h"
#include "platform/decimal.h"
#include "platform/error.h"
#include "platform/log.h"

namespace {

using fn::tags::TagArg;
using fn::tags::TagPtr;
using kxtypes::fixed::Money;
using Bytes = std::vector<std::uint8_t>;

void setUp() {
  static bool done = false;
  if (done) return;
  platform::log::SetLevel(platform::log::Level::Warning);
  fn::tags::Init("3.5.66", false, fn::tags::common::kV1_05);
  done = true;
}

TagPtr tag(int id, TagArg value) { return fn::tags::newTag(id, {std::move(value)}, false); }

TagPtr container(int id, const std::vector<TagPtr>& children) {
  return fn::tags::newTag(id, std::vector<TagArg>(children.begin(), children.end()), false);
}

kxtypes::fixed::Quantity qty(std::int64_t mantissa, std::int32_t exponent) {
  return kxtypes::fixed::NewQuantityFromDecimal(platform::Decimal::New(mantissa, exponent)).value();
}

TagPtr item(int i) {
  const std::uint64_t price = 1000 + 37 * static_cast<std::uint64_t>(i);
  const bool weighed = i % 3 == 0;
  const std::uint64_t total = weighed ? price * 1250 / 1000 : price * (1 + i % 2);
  std::vector<TagPtr> children = {
      tag(1214, std::uint8_t{4}),
      tag(1212, std::uint8_t{1}),
      tag(1030, std::string("Товар номер ") + std::to_string(i) + " \"Весенний\", упаковка"),
      tag(1079, Money(price)),
      tag(1023, weighed ? qty(1250, -3) : qty(1 + i % 2, 0)),
      tag(1199, std::uint8_t{static_cast<std::uint8_t>(1 + i % 2)}),
      tag(1200, Money(total / 6)),
      tag(1043, Money(total)),
  };
  if (i % 5 == 0) {
    children.push_back(tag(1222, std::uint8_t{0x40}));
    children.push_back(tag(1226, std::string("7712345678")));
  }
  if (i % 7 == 0) children.push_back(tag(1162, Bytes{0x52, 0x46, 'R', 'U', '-', '4', '0', '1'}));
  return container(1059, children);
}

TagPtr receipt() {
  std::vector<TagPtr> children = {
      tag(1054, std::uint8_t{1}),
      tag(1048, std::string("ООО \"Ромашка\"")),
      tag(1009, std::string("г. Москва, ул. Тверская, д. 1")),
      tag(1187, std::string("Магазин \"Ромашка\"")),
      tag(1012, fn::tags::TimePoint(std::chrono::seconds{1715936580})),
      tag(1042, std::uint32_t{12}),
      tag(1038, std::uint32_t{3}),
      tag(1021, std::string("Иванова Мария")),
  };
  for (int i = 0; i < 50; ++i) children.push_back(item(i));
  for (int id : {1020, 1031, 1081, 1215, 1216, 1217, 1102, 1103, 1104, 1105, 1106, 1107}) {
    children.push_back(tag(id, Money(123456)));
  }
  children.push_back(tag(1055, std::uint8_t{1}));
  children.push_back(tag(1018, std::string("7701234560")));
  children.push_back(tag(1037, std::string("0001234567002579")));
  children.push_back(tag(1196, std::string("t=20240517T0903&s=1234.56")));
  children.push_back(tag(1209, std::uint8_t{2}));
  return container(3, children);
}

struct Printed {
  std::string text;
  platform::Status checked;
  fiscal_store::TLVRef encoded;
};

// What is timed, a function of its own for a profiler's sake.
[[gnu::noinline]] Printed renderCheckEncode(const TagPtr& doc) {
  const fn::tags::ScriptSession session;
  Printed out;
  out.text = doc->Render();
  out.checked = doc->Check();
  out.encoded = doc->TLV();
  return out;
}

void BM_RenderCheckEncodeReceipt(benchmark::State& state) {
  setUp();
  std::size_t wireBytes = 0;
  std::size_t exchangeBytes = 0;
  std::size_t textBytes = 0;
  const std::uint64_t runsBefore = fn::tags::detail::RunsBegun();
  const std::uint64_t statesBefore = fn::tags::detail::StatesMade();
  for (auto _ : state) {
    state.PauseTiming();
    TagPtr doc = receipt();
    state.ResumeTiming();
    auto [text, checked, encoded] = renderCheckEncode(doc);
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(checked);
    state.PauseTiming();
    if (!checked) state.SkipWithError(checked.error().Message().c_str());
    if (const auto stlv = std::dynamic_pointer_cast<fiscal_store::STLV>(encoded)) {
      wireBytes = 0;
      exchangeBytes = 0;
      for (const auto& member : stlv->Tlvs) {
        const std::size_t n = member->ToByteArray().size();
        wireBytes += n;
        exchangeBytes += 1 + 2 + 1 + n + 2 + 6;
      }
    }
    textBytes = text.size();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["script_runs"] =
      benchmark::Counter(static_cast<double>(fn::tags::detail::RunsBegun() - runsBefore),
                         benchmark::Counter::kAvgIterations);
  state.counters["states"] =
      benchmark::Counter(static_cast<double>(fn::tags::detail::StatesMade() - statesBefore),
                         benchmark::Counter::kAvgIterations);
  state.counters["tlv_bytes"] = static_cast<double>(wireBytes);
  state.counters["text_bytes"] = static_cast<double>(textBytes);
  state.counters["wire_us"] = static_cast<double>(wireBytes) * 10 / 115200 * 1e6;
  state.counters["exchange_us"] = static_cast<double>(exchangeBytes) * 10 / 115200 * 1e6;
}
BENCHMARK(BM_RenderCheckEncodeReceipt)->Unit(benchmark::kMillisecond);

void BM_LuaStateAlone(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    static const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},
                                         {LUA_STRLIBNAME, luaopen_string},
                                         {LUA_TABLIBNAME, luaopen_table},
                                         {LUA_MATHLIBNAME, luaopen_math},
                                         {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const auto& lib : libraries) {
      luaL_requiref(L, lib.name, lib.func, 1);
      lua_pop(L, 1);
    }
    lua_close(L);
  }
}
BENCHMARK(BM_LuaStateAlone)->Unit(benchmark::kMicrosecond);

// Opens a session across the iterations when the benchmark's argument is 1.
void openSession(const benchmark::State& state, std::optional<fn::tags::ScriptSession>& open) {
  if (state.range(0) != 0) open.emplace();
}

void BM_ScriptTrivial(benchmark::State& state) {
  setUp();
  auto t = std::make_shared<fn::tags::Tag>(fn::tags::Lookup(1214));
  t->Value = std::uint8_t{4};
  static fn::tags::TagEntry entry = fn::tags::Lookup(1214);
  entry.AnkFile = "trivial.ank";
  entry.ankScript = "return 1";
  fn::tags::detail::UseEntry(*t, entry);
  std::optional<fn::tags::ScriptSession> open;
  openSession(state, open);
  for (auto _ : state) benchmark::DoNotOptimize(t->Ank());
}
BENCHMARK(BM_ScriptTrivial)->ArgName("session")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Script1214(benchmark::State& state) {
  setUp();
  auto t = tag(1214, std::uint8_t{4});
  std::optional<fn::tags::ScriptSession> open;
  openSession(state, open);
  for (auto _ : state) benchmark::DoNotOptimize(t->Ank());
}
BENCHMARK(BM_Script1214)->ArgName("session")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScriptGoodItem(benchmark::State& state) {
  setUp();
  std::optional<fn::tags::ScriptSession> open;
  openSession(state, open);
  for (auto _ : state) {
    state.PauseTiming();
    TagPtr it = item(1);
    state.ResumeTiming();
    benchmark::DoNotOptimize(it->Ank());
  }
}
BENCHMARK(BM_ScriptGoodItem)->ArgName("session")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
