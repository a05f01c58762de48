// Any text run as a tag script: the sandbox must end every run with a text (value and title
// scripts) or a result (check scripts), within its memory, instruction and time bounds, whatever
// the script does. The input is a selector byte and then the script text:
//   selector bits 0..1: the tag the script runs for (a byte tag alone, a text tag inside a
//                       document, an item with children, a time)
//   selector bit 2:     run as a check script instead of a value script
//   selector bit 3:     run as a title script
//   selector bit 4:     the deadline's clock frozen: the instruction count, with the C work
//                       it is charged (allocations, forced collections, long texts), is then
//                       the run's only bound of time, and a run it lets through shows as
//                       libFuzzer's time-out
// A run is bounded far below the target's own limits (CMakeLists.txt: 1 s an input, 512 MB),
// so a hang or a runaway allocation shows as libFuzzer's time-out or memory limit; a broken
// invariant stops the run through FUZZ_CHECK.
// The input runs in a script session, as the runs of a document do, and the runs after it in
// the same session (in its interpreters, when it ended well) must see what runs in fresh
// interpreters see: the environment of a probe script, a shipped value script, and the item
// script, whose own runs of its children's scripts take place one level deeper.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "fn/tags/tags.h"
#include "kxtypes/fixed/money.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "support/words.h"

namespace {

namespace tags = fn::tags;

// A clock that never moves: no deadline.
class FrozenClock final : public platform::Clock {
 public:
  TimePoint Now() const override { return TimePoint{}; }
};

// What a run sees of its environment: every global and every field of the library tables with
// their types, what next finds in the library tables, the strings' methods and some helpers at
// work; then most of the budget, taken and given back, and some thousands of instructions.
constexpr const char* kProbe = R"(
local seen = {}
for k, v in pairs(_G) do seen[#seen + 1] = tostring(k) .. ':' .. type(v) end
for _, lib in ipairs({'string', 'table', 'math'}) do
  for k, v in pairs(_G[lib]) do seen[#seen + 1] = lib .. '.' .. tostring(k) .. ':' .. type(v) end
  seen[#seen + 1] = lib .. '.next:' .. tostring(next(_G[lib]))
end
seen[#seen + 1] = 'at-work:' .. ('ab'):upper() .. ('x'):rep(3) .. string.format('%d', 7) ..
    Length('abc') .. tostring(decEQ(dec1, dec1))
local most = {}
for i = 1, 2500 do most[i] = string.rep('m', 60) .. i end
seen[#seen + 1] = 'most:' .. #most
most = nil
local n = 0
for i = 1, 50000 do n = n + i end
return table.concat(seen, ' '))";

using testsupport::SortedWords;

tags::TagPtr item() {
  return tags::newTag(1059,
                      {tags::newTag(1030, {std::string("Хлеб")}, false),
                       tags::newTag(1043, {kxtypes::fixed::Money(4500)}, false),
                       tags::newTag(1214, {std::uint8_t{4}}, false)},
                      false);
}

// The runs after the input: the probe's words, the shipped script's text, the item's text.
struct After {
  std::vector<std::string> probe;
  std::string shipped;
  std::string item;
};

// The runs after the input check what it may have left behind, not time: a stall of the
// machine (while libFuzzer reports something, say) must not fail them, so their clock never
// moves.
After runAfter() {
  static const FrozenClock frozen;
  auto& limits = tags::detail::scriptLimits();
  const auto saved = limits;
  limits.clock = &frozen;
  After after;
  auto probe = tags::newTag(1214, {std::uint8_t{4}}, false);
  static tags::TagEntry probeEntry;
  probeEntry = probe->Entry();
  probeEntry.AnkFile = "probe.ank";
  probeEntry.ankScript = kProbe;
  tags::detail::UseEntry(*probe, probeEntry);
  after.probe = SortedWords(probe->Ank());
  after.shipped = tags::newTag(1214, {std::uint8_t{4}}, false)->Ank();
  after.item = item()->Ank();
  limits = saved;
  return after;
}

// What the runs after the input give in fresh interpreters.
const After& fresh() {
  static const After after = [] {
    const tags::ScriptSession session;
    return runAfter();
  }();
  return after;
}

void setUp() {
  static bool done = false;
  if (done) return;
  platform::log::SetLevel(platform::log::Level::Warning);
  tags::Init("3.5.66", false, tags::common::kV1_05);
  // Small bounds keep each run short; the bounds themselves are what is under test: the
  // deadline on the thread's processor time, as the register has it (unless the input
  // freezes it).
  tags::detail::scriptLimits() = {std::size_t{512} << 10, 200'000, std::chrono::milliseconds{100}};
  FUZZ_CHECK(fresh().shipped == "ПОЛНЫЙ РАСЧЕТ");
  FUZZ_CHECK(fresh().probe.size() > 100);
  done = true;
}

tags::TagPtr subject(int which) {
  switch (which) {
    case 0:
      return tags::newTag(1214, {std::uint8_t{4}}, false);
    case 1: {
      auto name = tags::newTag(1021, {std::string("Иванова")}, false);
      auto doc = tags::newTag(2, {name}, false);
      static tags::TagPtr keep;
      keep = doc;  // the document outlives the run so that `top` and `parent` are there
      return name;
    }
    case 2:
      return item();
    default:
      return tags::newTag(1012, {tags::TimePoint(std::chrono::seconds{2208988800})}, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUp();
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
  static const FrozenClock frozen;
  auto& limits = tags::detail::scriptLimits();
  const auto saved = limits;
  if (selector & 16) limits.clock = &frozen;
  const tags::ScriptSession session;
  auto t = subject(selector & 3);
  FUZZ_CHECK(t && !t->IsError());
  const std::string valueBefore = tags::ValueText(t->Value);
  const std::size_t childrenBefore = t->Children().size();
  // The input's script goes into an entry of the subject's own (one for every input: the
  // subject of the input before is gone).
  static tags::TagEntry entry;
  entry = t->Entry();
  tags::detail::UseEntry(*t, entry);
  if (selector & 4) {
    entry.CheckAnkFile = "fuzz.ank";
    entry.checkAnkScript = source;
    (void)t->AnkCheck();
  } else if (selector & 8) {
    entry.TitleAnkFile = "fuzz.ank";
    entry.titleAnkScript = source;
    (void)t->TitleAnk();
  } else {
    entry.AnkFile = "fuzz.ank";
    entry.ankScript = source;
    (void)t->Ank();
  }
  limits = saved;
  // A script reads the tree; it cannot change it.
  FUZZ_CHECK(tags::ValueText(t->Value) == valueBefore);
  FUZZ_CHECK(t->Children().size() == childrenBefore);
  // Whatever the script did, the runs after it start clean.
  const After after = runAfter();
  FUZZ_CHECK(after.probe == fresh().probe);
  FUZZ_CHECK(after.shipped == fresh().shipped);
  FUZZ_CHECK(after.item == fresh().item);
  return 0;
}
