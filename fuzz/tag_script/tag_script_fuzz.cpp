// Any text run as a tag script: the sandbox must end every run with a text (value and title
// scripts) or a result (check scripts), within its memory, instruction and time bounds, whatever
// the script does. The input is a selector byte and then the script text:
//   selector bits 0..1: the tag the script runs for (a byte tag alone, a text tag inside a
//                       document, an item with children, a time)
//   selector bit 2:     run as a check script instead of a value script
//   selector bit 3:     run as a title script
// A run is bounded far below the target's own limits (CMakeLists.txt: 1 s an input, 512 MB),
// so a hang or a runaway allocation shows as libFuzzer's time-out or memory limit; a broken
// invariant stops the run through FUZZ_CHECK.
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

namespace {

namespace tags = fn::tags;

// A clock that never moves: no deadline.
class FrozenClock final : public platform::Clock {
 public:
  TimePoint Now() const override { return TimePoint{}; }
};

void setUp() {
  static bool done = false;
  if (done) return;
  platform::log::SetLevel(platform::log::Level::Warning);
  tags::Init("3.5.66", false, nullptr, tags::common::kV1_05, nullptr);
  // Small bounds keep each run short; the bounds themselves are what is under test: the
  // deadline on the steady clock, as the register has it.
  tags::detail::scriptLimits() = {std::size_t{512} << 10, 200'000, std::chrono::milliseconds{100}};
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
      return tags::newTag(1059,
                          {tags::newTag(1030, {std::string("Хлеб")}, false),
                           tags::newTag(1043, {kxtypes::fixed::Money(4500)}, false),
                           tags::newTag(1214, {std::uint8_t{4}}, false)},
                          false);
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
  auto t = subject(selector & 3);
  FUZZ_CHECK(t && !t->IsError());
  const std::string valueBefore = tags::ValueText(t->Value);
  const std::size_t childrenBefore = t->Children().size();
  if (selector & 4) {
    t->CheckAnkFile = "fuzz.ank";
    t->checkAnkScript = source;
    (void)t->AnkCheck();
  } else if (selector & 8) {
    t->TitleAnkFile = "fuzz.ank";
    t->titleAnkScript = source;
    (void)t->TitleAnk();
  } else {
    t->AnkFile = "fuzz.ank";
    t->ankScript = source;
    (void)t->Ank();
  }
  // A script reads the tree; it cannot change it.
  FUZZ_CHECK(tags::ValueText(t->Value) == valueBefore);
  FUZZ_CHECK(t->Children().size() == childrenBefore);
  // Whatever the script did, the next run starts clean: a shipped script gives its text. That
  // run checks what the input may have left behind, not time: a stall of the machine (while
  // libFuzzer reports something, say) must not fail it, so its clock never moves.
  auto& limits = tags::detail::scriptLimits();
  const auto saved = limits;
  static const FrozenClock frozen;
  limits.clock = &frozen;
  const std::string shipped = tags::newTag(1214, {std::uint8_t{4}}, false)->Ank();
  limits = saved;
  FUZZ_CHECK(shipped == "ПОЛНЫЙ РАСЧЕТ");
  return 0;
}
