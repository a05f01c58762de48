// Hostile scripts against the sandbox the tag scripts run in: each run ends within its bounds
// with a clear failure text, the process and the tree the script ran on are as they were, and
// the next run of a shipped script gives its usual text.

#include "fn/tags/sandbox.h"
#include "fn/tags/script_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fn/tags/tags.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "print_fixture.h"
#include "support/scoped_override.h"
#include "support/words.h"

#if defined(__SANITIZE_ADDRESS__)
#define KX_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_HEAP_FROM_SANITIZER 1
#endif
#endif
#ifdef KX_HEAP_FROM_SANITIZER
// The sanitizer's allocator keeps the count (its header is not shipped with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace fn::tags::testing {
namespace {

// The error text of string.format(`format`, 1) called in a plain interpreter with every
// standard library, outside any sandbox: what the library itself says, for the cases where the
// sandbox lets it speak.
std::string plainFormatError(const char* format) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "format");
  lua_pushstring(L, format);
  lua_pushinteger(L, 1);
  std::string text;
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) text = lua_tostring(L, -1);
  lua_close(L);
  return text;
}

using kxtypes::fixed::Money;
using namespace std::chrono_literals;

// The bytes the process holds on its heap.
std::size_t heapInUse() {
#ifdef KX_HEAP_FROM_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The clock a run reads its deadline on, and a probe: it moves `step` at each reading, and
// notes the most heap the process held at any reading (a run reads it at every call of a
// function, every 1,000 instructions and as it allocates).
class ProbeClock final : public platform::Clock {
 public:
  explicit ProbeClock(std::chrono::nanoseconds step) : step_(step) {}
  TimePoint Now() const override {
    peak_ = std::max(peak_.load(), heapInUse());
    return TimePoint(std::chrono::nanoseconds(now_ += step_.count()));
  }
  std::size_t Peak() const { return peak_; }

 private:
  std::chrono::nanoseconds step_;
  mutable std::atomic<std::int64_t> now_{0};
  mutable std::atomic<std::size_t> peak_{0};
};

// The default limits with a clock that never moves: for the runs whose subject is not time, so
// that a stall of a loaded machine cannot fail them. The deadline of these tests is a tenth of
// the register's, so that the runs that meet it on the thread's own clock do so soon.
detail::ScriptLimits untimed() {
  static const ProbeClock frozen(0ns);
  detail::ScriptLimits limits;
  limits.clock = &frozen;
  limits.deadline = 100ms;
  return limits;
}

// The limits of the runs under test (untimed unless a case says otherwise), put back
// afterwards; the log at warning level unless a case asks for debug lines.
class SandboxTest : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    level_ = platform::log::GetLevel();
  }
  void TearDown() override { platform::log::SetLevel(level_); }

 private:
  testsupport::ScopedOverride<detail::ScriptLimits> limits_{detail::scriptLimits(), untimed()};
  platform::log::Level level_ = platform::log::Level::Info;
};

// A receipt of `items` items holding agent flags (1057, a byte tag whose value script uses
// BitMask) and, when `nameBytes` is not 0, a user name of that many bytes; the flags tag runs
// the script under test.
struct Subject {
  TagPtr receipt;
  TagPtr flags;
};

Subject subject(int items, std::string source, std::size_t nameBytes = 0) {
  std::vector<TagPtr> children;
  for (int i = 0; i < items; ++i) {
    children.push_back(container(
        1059, {tag(1214, {std::uint8_t{4}}), tag(1030, {"Товар " + std::to_string(i)}),
               tag(1079, {Money(100 + i)}), tag(1023, {qty(2, 0)}), tag(1043, {Money(200 + i)})}));
  }
  auto flags = tag(1057, {std::uint8_t{0x41}});
  TagEntry& entry = ownEntry(*flags);
  entry.AnkFile = "test.ank";
  entry.ankScript = std::move(source);
  children.push_back(flags);
  children.push_back(tag(1020, {Money(1000)}));
  if (nameBytes > 0) children.push_back(tag(1048, {std::string(nameBytes, 'N')}));
  return {container(3, children), flags};
}

// A table whose length operator says 2^42 though it holds a handful of elements: the array
// part is full and the border search doubles through keys present in the hash part.
std::string hugeBorderTable() {
  std::string t = "{1, 2, 3, 4, [5] = true";
  for (int k = 1; k <= 40; ++k) t += ", [" + std::to_string(std::int64_t{4} << k) + "] = true";
  return t + "}";
}

// The references held to the document and to each of its children: a run that keeps a copy of
// the document (render makes one) or a reference to any child raises it.
long holdersOf(const TagPtr& document) {
  long n = document.use_count();
  for (const TagPtr& child : document->Children()) n += child.use_count();
  return n;
}

enum class Clock {
  Steady,   // the process's steady clock, as in production
  Frozen,   // a probe that never moves: the deadline never comes
  Ticking,  // a probe that moves a millisecond at each reading
};

TEST_F(SandboxTest, HostileScriptsEndWithinTheirBounds) {
  struct Case {
    std::string name;
    std::string source;
    std::string want;  // the tag's text: the script's result or its failure
    Clock clock = Clock::Frozen;
    std::uint64_t instructions = 1'000'000;
    bool debugLog = false;  // log lines are built only at debug level
    std::size_t nameBytes = 0;
    std::size_t memoryBytes = detail::ScriptLimits{}.memoryBytes;
  };
  const std::string prefix = "Tag 1057 (test.ank) ";
  // The interpreter's own refusal of a width past its limit, as a plain state gives it.
  const std::string formatRefusal = plainFormatError("%1000000000d");
  ASSERT_THAT(formatRefusal, ::testing::HasSubstr("'%1000000000d'"));
  const std::string big = hugeBorderTable();
  const std::vector<Case> cases = {
      // Host values: the metatable is out of reach, so the finalizer cannot be called by hand,
      // and no other metatable can be set or changed.
      {"finalizer of a host value called by hand", "getmetatable(tag).__gc(tag)\nreturn tag.TagID",
       prefix + "attempt to index a boolean value at line 1, column 1"},
      {"every metatable in reach is locked",
       "return tostring(getmetatable(top)) .. tostring(getmetatable('')) .."
       " tostring(getmetatable(_G))",
       "falsefalsefalse"},
      {"a host value is not a table", "rawset(tag, 'TagID', 1)",
       prefix + "bad argument #1 to 'rawset' (table expected, got kx.value) at line 1, column 1"},
      {"a host value cannot be closed", "local t <close> = tag\nreturn 1",
       prefix + "variable 't' got a non-closable value at line 1, column 1"},
      {"collector control is not there", "collectgarbage()\nreturn tag.TagID",
       prefix + "undefined symbol 'collectgarbage' at line 1, column 1"},
      // Finalizers: a script cannot make one, neither on its own tables nor on strings.
      {"finalizer that loops",
       "setmetatable({}, {__gc = function() while true do end end})\nreturn 1",
       prefix + "undefined symbol 'setmetatable' at line 1, column 1"},
      {"finalizer that fails", "setmetatable({}, {__gc = function() error('x') end})",
       prefix + "undefined symbol 'setmetatable' at line 1, column 1"},
      {"finalizer on the strings' metatable",
       "getmetatable('').__gc = function() while true do end end",
       prefix + "attempt to index a boolean value at line 1, column 1"},
      {"weak globals", "getmetatable(_G).__mode = 'kv'",
       prefix + "attempt to index a boolean value at line 1, column 1"},
      // Loops inside the library: checked before the work, or nothing to loop over.
      {"rep of nothing, 10^15 times", "return '[' .. string.rep('', 1e15) .. ']'", "[]"},
      {"rep of nothing with an empty separator", "return '[' .. string.rep('', 1e15, '') .. ']'",
       "[]"},
      {"rep past the budget", "return string.rep('x', 1e15)",
       prefix + "resulting string too large at line 1, column 1"},
      {"rep of separators past the budget", "return string.rep('', 1e13, ',')",
       prefix + "resulting string too large at line 1, column 1"},
      {"rep just past the budget", "return #string.rep('x', 4 * 1024 * 1024 + 1)",
       prefix + "resulting string too large at line 1, column 1"},
      {"move of 10^13 elements", "table.move({}, 1, 1e13, 2)",
       prefix + "bad argument #3 to 'move' (too many elements to move) at line 1, column 1"},
      {"move to a second table", "table.move({1}, -1e13, 1, 1, {})",
       prefix + "bad argument #3 to 'move' (too many elements to move) at line 1, column 1"},
      {"insert into a table whose length is 2^42", "local t = " + big + "\ntable.insert(t, 1, 0)",
       prefix + "table too long to insert into at line 2, column 1"},
      {"remove from a table whose length is 2^42", "local t = " + big + "\ntable.remove(t, 1)",
       prefix + "table too long to remove from at line 2, column 1"},
      {"insert at the end of that table", "local t = " + big + "\ntable.insert(t, 0)\nreturn #t",
       "4398046511105"},
      {"concat of a huge range", "return table.concat({}, ',', 1, 1e15)",
       prefix + "too many elements to concatenate at line 1, column 1"},
      {"concat of that table", "local t = " + big + "\nreturn table.concat(t)",
       prefix + "too many elements to concatenate at line 2, column 1"},
      {"unpack of a huge range", "return table.unpack({}, 1, 1e15)",
       prefix + "too many results to unpack at line 1, column 1"},
      {"byte of a whole long string",
       "return select('#', string.byte(string.rep('x', 1e6), 1, -1))",
       prefix + "stack overflow (string slice too long) at line 1, column 1"},
      // sort takes up to 10,000 elements: one call stays bounded.
      {"sort of a few elements", "local t = {3, 2, 1} table.sort(t) return t[1] .. t[3]", "13"},
      {"sort past its cap", "local t = {} for i = 1, 10001 do t[i] = -i end table.sort(t)",
       prefix + "bad argument #1 to 'sort' (too many elements to sort) at line 1, column 1"},
      // Binary packing, its result's size checked before it is built.
      {"binary packing",
       "return string.unpack('<i4', string.pack('<i4', 258)) + "
       "string.packsize('i2')",
       "260"},
      {"a packed string of a gigabyte", "return string.pack('c1000000000', '')",
       prefix + "resulting string too large at line 1, column 1"},
      // Within the bound, the copy of a text the run already holds is charged as any other.
      {"a packed copy of a large text", "return #string.pack('s4', string.rep('x', 3000000))",
       prefix + "not enough memory"},
      {"utf8 is there", "return utf8.len('абв') .. utf8.char(1046)", "3Ж"},
      {"utf8's table is read-only", "utf8.len = nil",
       prefix + "library table 'utf8' is read-only at line 1, column 1"},
      {"format width past the library's limit", "return string.format('%1000000000d', 1)",
       prefix + formatRefusal + " at line 1, column 1"},
      {"log line of huge widths", "logf(string.rep('%1000000d', 50), 1)\nreturn 1",
       prefix + "not enough memory", Clock::Frozen, 1'000'000, true},
      {"log line of many long texts",
       "local s = string.rep('x', 1e6)\nlog(s, s, s, s, s, s, s, s)\nreturn 1",
       prefix + "not enough memory", Clock::Frozen, 1'000'000, true},
      // Host memory: what the host makes for the run counts against its budget.
      {"bit names of long texts",
       "local s = string.rep('x', 400000)\n"
       "for i = 1, 1e9 do local m = BitMask(255, s, s, s, s, s, s, s, s) end",
       prefix + "not enough memory"},
      {"bit names of long texts, one at a time",
       "local s = string.rep('x', 40000)\n"
       "for i = 1, 1e9 do local m = BitMask(255, ',', s, s, s, s, s, s, s, s) end",
       prefix + "script stopped: more than 100 ms", Clock::Ticking, 1'000'000'000'000},
      {"host values in a loop", "for i = 1, 1e9 do local v = top.Value end",
       prefix + "script stopped: more than 100 ms", Clock::Ticking, 1'000'000'000'000},
      // A smaller budget: the case renders until the budget is spent, which takes thousands
      // of renders of the whole document at the usual one (ten seconds under the sanitizers).
      {"rendered documents kept", "local t = {}\nfor i = 1, 1e9 do t[i] = render(top) end",
       prefix + "not enough memory", Clock::Frozen, 1'000'000, false, 0, std::size_t{1} << 20},
      {"long rendered texts kept",
       "local name\nfor _, c in ipairs(top.Value) do if c.TagID == 1048 then name = c end end\n"
       "local t = {}\nfor i = 1, 1e9 do t[i] = render(name) end",
       prefix + "not enough memory", Clock::Frozen, 1'000'000, false, 60'000},
      // Time: a plain find is linear; loops of costly calls meet the deadline like a loop
      // meets the instruction bound.
      {"slow plain find",
       "local h = string.rep('a', 1500000)\nlocal n = string.rep('a', 700000) .. 'b'\n"
       "return tostring(string.find(h, n, 1, true))",
       "nil"},
      {"plain find at the far end",
       "local h = string.rep('a', 1500000) .. 'b'\nlocal n = string.rep('a', 700000) .. 'b'\n"
       "return string.find(h, n, 1, true)",
       "800001"},
      {"loop of costly library calls",
       "local s = string.rep('x', 1e6)\nfor i = 1, 1e9 do s = s:upper():lower() end",
       prefix + "script stopped: more than 100 ms", Clock::Ticking, 1'000'000'000'000},
      {"loop of costly library calls on the steady clock",
       "local s = string.rep('x', 1e6)\nfor i = 1, 1e9 do s = s:upper():lower() end",
       prefix + "script stopped: more than 100 ms", Clock::Steady, 1'000'000'000'000},
      {"loop without calls on the steady clock", "while true do end",
       prefix + "script stopped: more than 100 ms", Clock::Steady, 1'000'000'000'000},
      {"loop without calls", "while true do end",
       prefix + "script stopped: more than 1000000 instructions"},
      // C work counts as instructions, so the bound holds on a clock that never moves: the
      // bytes allocated, the collections the budget forces, the texts compared.
      {"large allocations in few instructions",
       "for i = 1, 200 do local s = string.rep('x', 200000) end\nreturn 'done'",
       prefix + "script stopped: more than 1000000 instructions"},
      {"comparisons of long equal texts",
       "local a, b = string.rep('x', 1000000), string.rep('x', 1000000)\nlocal n = 0\n"
       "for i = 1, 3000 do if a == b then n = n + 1 end end\nreturn n",
       prefix + "script stopped: more than 100000 instructions", Clock::Frozen, 100'000},
      {"ordering of long texts",
       "local a, b = string.rep('x', 1000000), string.rep('x', 1000000)\nlocal n = 0\n"
       "for i = 1, 3000 do if a <= b then n = n + 1 end end\nreturn n",
       prefix + "script stopped: more than 100000 instructions", Clock::Frozen, 100'000},
      {"the same comparisons of short texts",
       "local a, b = string.rep('x', 100), string.rep('x', 100)\nlocal n = 0\n"
       "for i = 1, 3000 do if a == b and a <= b then n = n + 1 end end\nreturn n",
       "3000", Clock::Frozen, 100'000},
  };
  // Each case alone, in an interpreter of its own as a run outside a session has it; then all
  // of them one after the other in one session, where a run that ends well leaves its
  // interpreter to the shipped scripts after it.
  for (const bool oneSession : {false, true}) {
    SCOPED_TRACE(oneSession ? "in one session" : "alone");
    std::optional<ScriptSession> session;
    if (oneSession) session.emplace();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto [receipt, flags] = subject(2, c.source, c.nameBytes);
      ASSERT_FALSE(receipt->IsError()) << receipt->IsError()->Message();
      const long holders = holdersOf(receipt);

      ProbeClock probe(c.clock == Clock::Ticking ? std::chrono::nanoseconds(1ms) : 0ns);
      auto& limits = detail::scriptLimits();
      limits.instructions = c.instructions;
      limits.memoryBytes = c.memoryBytes;
      limits.clock = c.clock == Clock::Steady ? nullptr : &probe;
      platform::log::SetLevel(c.debugLog ? platform::log::Level::Debug
                                         : platform::log::Level::Warning);
      const std::size_t heapBefore = heapInUse();
      EXPECT_EQ(flags->Ank(), c.want);
      if (c.clock != Clock::Steady) {
        // The interpreter's memory and the host's for the run share one budget; besides them the
        // process holds little for a run (the compiled script, the failure text).
        const std::size_t grown = probe.Peak() > heapBefore ? probe.Peak() - heapBefore : 0;
        EXPECT_LE(grown, limits.memoryBytes + (std::size_t{1} << 20));
      }
      // Nothing of the tree is kept by the failed run, and the tag's value is as it was.
      EXPECT_EQ(holdersOf(receipt), holders);
      EXPECT_EQ(ValueText(flags->Value), "65");
      detail::scriptLimits() = untimed();
      platform::log::SetLevel(platform::log::Level::Warning);
      // The next shipped script runs as ever.
      EXPECT_EQ(tag(1214, {std::uint8_t{4}})->Ank(), "ПОЛНЫЙ РАСЧЕТ");
      EXPECT_EQ(tag(1057, {std::uint8_t{0x41}})->Ank(), "БАНК.ПЛ.АГЕНТ,АГЕНТ");
    }
  }
}

// The functions a script can reach, name by name: the library functions of the allow-list and
// the environment's own helpers, nothing more.
TEST_F(SandboxTest, TheEnvironmentHoldsTheAllowListOnly) {
  const std::string source = R"(
local names = {}
for name, v in pairs(_G) do
  if type(v) == 'function' then names[#names + 1] = name end
end
for _, lib in ipairs({'string', 'table', 'math', 'utf8'}) do
  for name in pairs(_G[lib]) do names[#names + 1] = lib .. '.' .. name end
end
return table.concat(names, ' '))";
  const std::string text = subject(1, source).flags->Ank();
  std::vector<std::string> names;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    names.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> want = {
      // the base library
      "assert", "error", "getmetatable", "ipairs", "next", "pairs", "rawequal", "rawget", "rawlen",
      "rawset", "select", "tonumber", "tostring", "type",
      // the environment's helpers (BitMask for a byte tag)
      "BEToUint32", "BitMask", "GetTableValue", "LEToUint32", "LEToUint64", "Length",
      "NewDateTimeFromTime", "NewMoneyFromDecimal", "ToTagID", "byte", "decEQ", "log", "logf",
      "render",
      // strings, tables, numbers
      "string.byte", "string.char", "string.find", "string.format", "string.len", "string.lower",
      "string.rep", "string.reverse", "string.sub", "string.upper", "table.concat", "table.insert",
      "table.move", "table.pack", "table.remove", "table.unpack", "math.abs", "math.acos",
      "math.asin", "math.atan", "math.ceil", "math.cos", "math.deg", "math.exp", "math.floor",
      "math.fmod", "math.huge", "math.log", "math.max", "math.maxinteger", "math.min",
      "math.mininteger", "math.modf", "math.pi", "math.rad", "math.random", "math.randomseed",
      "math.sin", "math.sqrt", "math.tan", "math.tointeger", "math.type", "math.ult", "string.pack",
      "string.packsize", "string.unpack", "table.sort", "utf8.char", "utf8.charpattern",
      "utf8.codepoint", "utf8.codes", "utf8.len", "utf8.offset"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

using testsupport::SortedWords;

// What a run for the agent flags of subject() sees of its environment: every global and every
// field of the library tables with their types, what next finds in the library tables, the
// strings' methods and some helpers at work, the registration parameters and the document's
// children beyond what the host put there.
constexpr const char* kProbe = R"(
local seen = {}
for k, v in pairs(_G) do seen[#seen + 1] = tostring(k) .. ':' .. type(v) end
for _, lib in ipairs({'string', 'table', 'math', 'utf8'}) do
  for k, v in pairs(_G[lib]) do seen[#seen + 1] = lib .. '.' .. tostring(k) .. ':' .. type(v) end
  seen[#seen + 1] = lib .. '.next:' .. tostring(next(_G[lib]))
end
seen[#seen + 1] = 'at-work:' .. ('ab'):upper() .. ('x'):rep(3) .. string.format('%d', 7) ..
    Length('абв') .. tostring(decEQ(dec1, dec1))
seen[#seen + 1] = 'left:' .. tostring(RegParams.leak) .. #top.Value .. tostring(top.Value.leak)
return table.concat(seen, ' '))";

// A run that tries to leave something for the next one in its interpreter: the next run sees
// exactly what a run in a fresh interpreter sees. The next run takes place in the interpreter
// of the first (so the probe really looks where the first run left things) unless the first
// failed, put a field into a library table or left the interpreter too big.
TEST_F(SandboxTest, ARunLeavesNothingToTheNextInItsInterpreter) {
  struct Case {
    std::string name;
    std::string source;
    std::string want;  // the first run's text
    bool keeps;        // the probe runs in the interpreter of the first run
  };
  const std::string prefix = "Tag 1057 (test.ank) ";
  const std::vector<Case> cases = {
      {"globals",
       "leaked = 1\n_G.leaked2 = 2\nrawset(_G, 'leaked3', 3)\n_ENV.leaked4 = 4\nreturn 'set'",
       "set", true},
      {"functions of the environment replaced",
       "tostring = nil\nLength = function() return 0 end\nrender = nil\nnext = pairs\n"
       "decEQ = function() return false end\nreturn 'replaced'",
       "replaced", true},
      {"a field of string written", "string.leaked = 1\nreturn 'written'",
       prefix + "library table 'string' is read-only at line 1, column 1", false},
      {"a function of math replaced", "local f = math.floor\nmath.floor = nil\nreturn f(1.5)",
       prefix + "library table 'math' is read-only at line 2, column 1", false},
      {"a field inserted into table", "table.insert(table, 'x')\nreturn 'inserted'",
       prefix + "library table 'table' is read-only", false},
      {"fields put into the library tables with rawset",
       "rawset(string, 'upper', function() return 'pwned' end)\nrawset(table, 'leaked', 1)\n"
       "rawset(math, 'pi', 3)\nreturn string.upper('a') .. ('b'):upper() .. math.pi",
       "pwnedB3", false},
      {"a field put into utf8 with rawset",
       "rawset(utf8, 'len', function() return 99 end)\nreturn utf8.len('ab')", "99", false},
      {"a field of the registration parameters", "RegParams.leak = 'x'\nreturn 'stashed'",
       "stashed", true},
      {"the document's children", "local v = top.Value\nv[1] = false\nv.leak = 1\nreturn #v", "3",
       true},
      {"host values kept in globals", "kept = {tag, top, parent, dec1}\nreturn 'kept'", "kept",
       true},
      {"a coroutine left suspended",
       "local co = coroutine.create(function() coroutine.yield() end)\ncoroutine.resume(co)",
       prefix + "undefined symbol 'coroutine' at line 1, column 12", false},
      {"garbage left behind",
       "local t = {}\nfor i = 1, 600 do t[i] = string.rep('g', 1000) .. i end\nreturn #t", "600",
       true},
      // An interpreter holding more than a quarter of the budget after a run is not kept.
      {"much garbage left behind",
       "local t = {}\nfor i = 1, 1500 do t[i] = string.rep('g', 1000) .. i end\nreturn #t", "1500",
       false},
  };
  std::vector<std::string> fresh;
  {
    const ScriptSession session;
    fresh = SortedWords(subject(1, kProbe).flags->Ank());
  }
  ASSERT_GT(fresh.size(), 100u);
  ASSERT_NE(std::find(fresh.begin(), fresh.end(), "left:nil3nil"), fresh.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptSession session;
    auto first = subject(1, c.source);
    const long holders = holdersOf(first.receipt);
    EXPECT_EQ(first.flags->Ank(), c.want);
    // The host values of the run are gone with it, though the session goes on.
    EXPECT_EQ(holdersOf(first.receipt), holders);
    const std::uint64_t states = detail::StatesMade();
    EXPECT_EQ(SortedWords(subject(1, kProbe).flags->Ank()), fresh);
    EXPECT_EQ(detail::StatesMade() - states, c.keeps ? 0u : 1u);
  }
}

// Whatever seed a run gives the random generator, the next run's numbers do not follow it.
TEST_F(SandboxTest, TheRandomGeneratorIsSeededAfreshForEachRun) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  ASSERT_EQ(luaL_dostring(L, "math.randomseed(42) return tostring(math.random(0))"), LUA_OK);
  const std::string afterSeed = lua_tostring(L, -1);
  lua_close(L);

  const ScriptSession session;
  // The sandbox's generator is the library's: the same seed, the same number.
  EXPECT_EQ(subject(1, "math.randomseed(42)\nreturn math.random(0)").flags->Ank(), afterSeed);
  const std::uint64_t states = detail::StatesMade();
  EXPECT_EQ(subject(1, "math.randomseed(42)\nreturn 'seeded'").flags->Ank(), "seeded");
  EXPECT_NE(subject(1, "return math.random(0)").flags->Ank(), afterSeed);
  // Runs of one interpreter within the same second get seeds of their own (the host's
  // randomness, not the time): ten runs, ten different numbers.
  std::set<std::string> drawn;
  for (int i = 0; i < 10; ++i) drawn.insert(subject(1, "return math.random(0)").flags->Ank());
  EXPECT_EQ(drawn.size(), 10u);
  EXPECT_EQ(detail::StatesMade(), states);
}

// A run is charged what it allocates itself: neither less, for the garbage of an earlier run
// the collector frees on its way, nor more, for what an earlier run left: its garbage, or the
// compiled form of a large script.
TEST_F(SandboxTest, ARunIsChargedItsOwnMemoryOnly) {
  // Holds `count` strings of about a kibibyte each: 3,600 fit four mebibytes, 4,100 do not.
  const auto hold = [](int count) {
    return "local t = {}\nfor i = 1, " + std::to_string(count) +
           " do t[i] = string.rep('h', 1000) .. i end\nreturn #t";
  };
  const std::string prefix = "Tag 1057 (test.ank) ";
  const std::vector<std::pair<int, std::string>> holds = {{3600, "3600"},
                                                          {4100, prefix + "not enough memory"}};
  const std::vector<std::pair<std::string, std::string>> leaves = {
      {"garbage",
       "local t = {}\nfor i = 1, 500 do t[i] = string.rep('g', 1000) .. i end\nreturn 'left'"},
      {"a large script", "local s = '" + std::string(300 << 10, 's') + "'\nreturn 'left'"},
  };
  for (const auto& [count, want] : holds) {
    SCOPED_TRACE(count);
    {
      const ScriptSession session;
      EXPECT_EQ(subject(1, hold(count)).flags->Ank(), want);
    }
    for (const auto& [name, leave] : leaves) {
      SCOPED_TRACE(name);
      const ScriptSession session;
      EXPECT_EQ(subject(1, leave).flags->Ank(), "left");
      const std::uint64_t states = detail::StatesMade();
      EXPECT_EQ(subject(1, hold(count)).flags->Ank(), want);
      EXPECT_EQ(detail::StatesMade(), states);
    }
  }
}

// A library function that builds a long text in a buffer of its own gets the collection the
// interpreter runs before it refuses an allocation: a script that keeps about three mebibytes
// while making as much garbage again fits its four, whichever function made the text and
// whenever the collector last ran (fresh interpreter, or one an earlier run filled with garbage).
TEST_F(SandboxTest, LibraryBuffersGetTheCollectionBeforeTheyAreRefused) {
  const std::string count = "1500";  // texts of about two kibibytes, and one of garbage each
  const std::vector<std::pair<std::string, std::string>> makers = {
      {"rep", "string.rep('h', 2000)"},       {"format", "string.format('%s%d', big, i)"},
      {"concat", "table.concat({big, 'x'})"}, {"upper", "string.upper(big)"},
      {"reverse", "big:reverse()"},
  };
  const std::string garbage =
      "local g = {}\nfor i = 1, 400 do g[i] = string.rep('g', 2000) .. i end\nreturn 'left'";
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    const std::string source = "local big = string.rep('b', 2000)\nlocal t = {}\nfor i = 1, " +
                               count + " do t[i] = " + make + " .. i end\nreturn #t";
    {
      const ScriptSession session;
      EXPECT_EQ(subject(1, source).flags->Ank(), count);
    }
    const ScriptSession session;
    EXPECT_EQ(subject(1, garbage).flags->Ank(), "left");
    EXPECT_EQ(subject(1, source).flags->Ank(), count);
  }
}

// The instructions and the time of a run count from its start.
TEST_F(SandboxTest, EachRunCountsItsOwnInstructionsAndTime) {
  struct Case {
    std::string name;
    std::string source;  // about two thirds of a bound
    Clock clock;
  };
  const Case cases[] = {
      {"instructions", "local n = 0\nfor i = 1, 300000 do n = n + i end\nreturn 'done'",
       Clock::Frozen},
      {"time", "for i = 1, 60 do local n = Length('x') end\nreturn 'done'", Clock::Ticking},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeClock probe(c.clock == Clock::Ticking ? std::chrono::nanoseconds(1ms) : 0ns);
    detail::scriptLimits().clock = &probe;
    const ScriptSession session;
    EXPECT_EQ(subject(1, c.source).flags->Ank(), "done");
    const std::uint64_t states = detail::StatesMade();
    EXPECT_EQ(subject(1, c.source).flags->Ank(), "done");
    EXPECT_EQ(detail::StatesMade(), states);
  }
}

// A run that fails may leave its interpreter unusable: the next run gets a fresh one and
// gives its usual text.
TEST_F(SandboxTest, AFailedRunLeavesAFreshInterpreterToTheNext) {
  struct Case {
    std::string name;
    std::string source;
    std::string want;
    Clock clock = Clock::Frozen;
  };
  const std::string prefix = "Tag 1057 (test.ank) ";
  const Case cases[] = {
      {"out of memory", "local t = {}\nfor i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end",
       prefix + "not enough memory"},
      {"past the instructions", "while true do end",
       prefix + "script stopped: more than 1000000 instructions"},
      {"past the deadline", "while true do local n = Length('x') end",
       prefix + "script stopped: more than 100 ms", Clock::Ticking},
      {"an error", "error('failed on purpose')", prefix + "failed on purpose at line 1, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeClock probe(c.clock == Clock::Ticking ? std::chrono::nanoseconds(1ms) : 0ns);
    detail::scriptLimits().clock = &probe;
    const ScriptSession session;
    EXPECT_EQ(subject(1, "return 'first'").flags->Ank(), "first");
    EXPECT_EQ(subject(1, c.source).flags->Ank(), c.want);
    detail::scriptLimits() = untimed();
    const std::uint64_t states = detail::StatesMade();
    EXPECT_EQ(tag(1214, {std::uint8_t{4}})->Ank(), "ПОЛНЫЙ РАСЧЕТ");
    EXPECT_EQ(subject(1, "return 'next'").flags->Ank(), "next");
    EXPECT_EQ(detail::StatesMade() - states, 1u);
  }
}

// The deadline is the thread's processor time: a run whose thread waits (here the printer's
// width comes slowly, past the whole deadline) is not stopped for the time it did not run.
TEST_F(SandboxTest, TheDeadlineCountsTheThreadsProcessorTime) {
  const auto stall = std::chrono::milliseconds(60);
  detail::ScriptLimits& limits = detail::scriptLimits();
  limits.clock = nullptr;  // the clock of the register
  limits.deadline = stall / 3;
  limits.instructions = 1'000'000'000'000;
  const auto state = ::state::Accessor();
  Init("3.5.66", false, common::kV1_05,
       {.printerWidth =
            [stall] {
              std::this_thread::sleep_for(stall);
              return 48;
            },
        .registration = [state] { return state->GetRegistrationParameters(0); },
        .tables = fakeTables()});
  EXPECT_EQ(subject(1, "return width").flags->Ank(), "48");
  EXPECT_EQ(subject(1, "while true do end").flags->Ank(),
            "Tag 1057 (test.ank) script stopped: more than 20 ms");
  loadDictionary();
}

// A script is compiled into an interpreter once per text: another text under the same name is
// not taken for it, in either order.
TEST_F(SandboxTest, AScriptIsKnownByItsTextNotItsName) {
  const ScriptSession session;
  auto impostor = tag(1214, {std::uint8_t{4}});
  ownEntry(*impostor).ankScript = "return 'impostor'";
  auto shipped = tag(1214, {std::uint8_t{4}});
  ASSERT_EQ(impostor->Entry().AnkFile, shipped->Entry().AnkFile);
  const std::uint64_t states = detail::StatesMade();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(impostor->Ank(), "impostor");
    EXPECT_EQ(shipped->Ank(), "ПОЛНЫЙ РАСЧЕТ");
  }
  EXPECT_LE(detail::StatesMade() - states, 1u);
}

// The rendering and check of a document in one session share one interpreter for its own
// scripts and one for the scripts its scripts run (an item's children), whatever its size, and
// print what they print without a session.
TEST_F(SandboxTest, ADocumentSharesOneInterpreterPerLevel) {
  const auto document = [] { return subject(12, "return 'flags'").receipt; };
  const std::string alone = document()->Render();
  const platform::Status checkedAlone = document()->Check();
  const ScriptSession session;
  const std::uint64_t states = detail::StatesMade();
  const std::uint64_t runs = detail::RunsBegun();
  auto doc = document();
  EXPECT_EQ(doc->Render(), alone);
  const platform::Status checked = doc->Check();
  ASSERT_EQ(checked.has_value(), checkedAlone.has_value());
  if (!checked) {
    EXPECT_EQ(checked.error().Message(), checkedAlone.error().Message());
  }
  EXPECT_GT(detail::RunsBegun() - runs, 12u);
  EXPECT_EQ(detail::StatesMade() - states, 2u);
}

// Whatever the budget, a run that fails on the way (while its environment is built, inside
// render, while a text is handed over) keeps no part of the tree and loses nothing it made on
// the way (the sanitizer's leak check sees that), and the sweep crosses from failing runs to
// whole ones.
TEST_F(SandboxTest, EveryBudgetEdgeLeavesTheTreeAsItWas) {
  struct Case {
    std::string name;
    bool onItem;  // the script runs for the receipt's first item, else for its agent flags
    std::string source;
  };
  const Case cases[] = {
      {"a byte tag rendering the document", false,
       "return render(top) .. render(parent) .. BitMask(value, ',', 'a', 'b')"},
      // The environment of a container holds the rendered texts of its children.
      {"an item rendering itself", true, "return render(tag) .. tostring(#value) .. name_str"},
      // Host values made in a recursion that holds texts, at every budget edge: none is lost or
      // reached after its block is freed (the sanitizer stage runs this too).
      {"host values made in a recursion", false,
       "local keep = {}\n"
       "local function f(n)\n"
       "  keep[#keep + 1] = string.rep('k', 64) .. n\n"
       "  local d = NewMoneyFromDecimal(dec100):Decimal()\n"
       "  if n > 0 then return f(n - 1) end\n"
       "  return tostring(d)\n"
       "end\n"
       "return f(150)"},
  };
  std::vector<std::pair<Case, bool>> runs;  // each case in fresh interpreters, then in one
  for (const auto& c : cases) {
    runs.emplace_back(c, false);
    runs.emplace_back(c, true);
  }
  for (const auto& [c, shared] : runs) {
    SCOPED_TRACE(c.name + (shared ? ", one interpreter for every run" : ""));
    // In a session the runs share an interpreter, which keeps what earlier runs left.
    std::optional<ScriptSession> session;
    if (shared) session.emplace();
    const auto run = [&c]() {
      auto s = subject(3, c.source);
      TagPtr runner = c.onItem ? s.receipt->FindFirst(1059) : s.flags;
      TagEntry& entry = ownEntry(*runner);
      entry.AnkFile = "test.ank";
      entry.ankScript = c.source;
      const long holders = holdersOf(s.receipt);
      std::string text = runner->Ank();
      EXPECT_EQ(holdersOf(s.receipt), holders);
      return std::make_pair(text, "Tag " + std::to_string(runner->TagID()) + " (test.ank) ");
    };
    detail::scriptLimits() = untimed();
    const std::string whole = run().first;
    ASSERT_FALSE(whole.starts_with("Tag ")) << whole;
    int failed = 0;
    int passed = 0;
    for (std::size_t budget = 8 << 10; budget <= 192 << 10; budget += 512) {
      SCOPED_TRACE(budget);
      detail::scriptLimits().memoryBytes = budget;
      const auto [text, prefix] = run();
      if (text == prefix + "not enough memory" ||
          text == prefix + "script stopped: a host value's finalizer failed") {
        ++failed;
      } else if (text == whole) {
        ++passed;
      } else {
        // The runs of the items' own scripts inside render have the same small budget.
        EXPECT_NE(text.find(") not enough memory"), std::string::npos) << text;
      }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(passed, 0);
  }
}

// Scripts that render each other: a copy that render makes never marks its original, so a
// script that reaches the original again (through its parent's list, or from a check, where
// nothing is rendered yet) nests runs inside runs. Each nested run shares the bounds of the run
// around it, and past the depth bound the whole chain fails with a text of its own: the tag
// shows it, the process goes on, and only a handful of interpreters are made on the way.
TEST_F(SandboxTest, ScriptsThatRenderEachOtherFailTheirTagNotTheProcess) {
  // The script of a tag that renders the tag `id` of its parent's list.
  const auto renders = [](int id) {
    return "for _, c in ipairs(parent.Value) do\n"
           "  if c.TagID == " +
           std::to_string(id) +
           " then return render(c) end\n"
           "end\nreturn 'none'";
  };
  const std::string nested =
      "script stopped: scripts nested deeper than " + std::to_string(detail::kMaxNesting);
  struct Case {
    std::string name;
    std::string flagsScript;  // the agent flags' value script
    std::string nameScript;   // the user name's, or none
    bool byCheck;             // reached from a check of the flags that renders them
  };
  const std::vector<Case> cases = {
      {"a value script that renders its own tag", renders(1057), "", false},
      {"the same, reached from a check", renders(1057), "", true},
      {"two value scripts that render each other", renders(1048), renders(1057), false},
      {"the same, reached from a check", renders(1048), renders(1057), true},
  };
  for (const bool oneSession : {false, true}) {
    SCOPED_TRACE(oneSession ? "in one session" : "alone");
    std::optional<ScriptSession> session;
    if (oneSession) session.emplace();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto [receipt, flags] = subject(1, c.flagsScript, /*nameBytes=*/4);
      const TagPtr name = receipt->FindFirst(1048);
      ASSERT_NE(name, nullptr);
      if (!c.nameScript.empty()) {
        TagEntry& entry = ownEntry(*name);
        entry.AnkFile = "name.ank";
        entry.ankScript = c.nameScript;
      }
      const long holders = holdersOf(receipt);
      const std::uint64_t states = detail::StatesMade();
      if (c.byCheck) {
        TagEntry& entry = ownEntry(*flags);
        entry.CheckAnkFile = "check.ank";
        entry.checkAnkScript = "render(tag)\nreturn noerror";
        const platform::Status checked = flags->Check();
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().Message(), "Tag 1057 (check.ank) " + nested);
      } else {
        EXPECT_EQ(flags->Ank(), "Tag 1057 (test.ank) " + nested);
      }
      EXPECT_LE(detail::StatesMade() - states, std::uint64_t{detail::kMaxNesting} + 1);
      EXPECT_EQ(holdersOf(receipt), holders);
      // The document renders as ever: the rendering marks stop the recursion there.
      EXPECT_THAT(receipt->Render(), ::testing::HasSubstr("Товар 0"));
      EXPECT_EQ(tag(1214, {std::uint8_t{4}})->Ank(), "ПОЛНЫЙ РАСЧЕТ");
    }
  }
}

// A nested run draws on the bounds of the run around it: the instructions it executes and the
// memory the outer run holds leave it only what is left, and what it passes stops them both.
TEST_F(SandboxTest, ANestedRunSharesTheBoundsOfTheRunAroundIt) {
  struct Case {
    std::string name;
    std::string outer;  // the flags' script, which renders the user name
    std::string inner;  // the user name's value script
    std::string want;
  };
  const std::string render =
      "local name\nfor _, c in ipairs(parent.Value) do if c.TagID == 1048 then name = c end end\n";
  const std::string prefix = "Tag 1057 (test.ank) ";
  const std::vector<Case> cases = {
      // Each alone stays within the bound; together they pass it, and the outer run stops.
      {"instructions counted together",
       "local n = 0\nfor i = 1, 200000 do n = n + i end\n" + render +
           "local s = render(name)\nfor i = 1, 200000 do n = n + i end\nreturn s",
       "local n = 0\nfor i = 1, 200000 do n = n + i end\nreturn 'inner'",
       prefix + "script stopped: more than 1000000 instructions"},
      // The outer run holds most of the budget: the inner one fails for memory, the outer goes
      // on with the failure's text.
      {"memory left to the inner run",
       "local big = string.rep('b', 1500000)\n" + render + "return render(name)",
       "return #string.rep('i', 1500000)", "Tag 1048 (name.ank) not enough memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [receipt, flags] = subject(1, c.outer, /*nameBytes=*/4);
    TagEntry& entry = ownEntry(*receipt->FindFirst(1048));
    entry.AnkFile = "name.ank";
    entry.ankScript = c.inner;
    EXPECT_EQ(flags->Ank(), c.want);
  }
}

// A run that holds its budget to the last bytes and goes on allocating small garbage would
// have each allocation collect the whole interpreter: a forced collection with next to nothing
// allocated since the one before spends the budget, and the run fails for memory at once
// (instead of collecting on every allocation up to its instruction bound).
TEST_F(SandboxTest, ARunThatHoldsItsWholeBudgetFailsForMemory) {
  detail::Sandbox sandbox;
  detail::ScriptLimits limits = untimed();
  limits.memoryBytes = 256 << 10;
  lua_State* L = sandbox.Begin(limits);
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_loadstring(L, "for i = 1, 1e9 do local s = 'garbage ' .. i end"), LUA_OK);
  const int garbage = lua_gettop(L);
  lua_newtable(L);
  lua_setglobal(L, "keep");
  // Texts kept until the budget refuses one more (each push protected: the last one fails).
  for (lua_Integer i = 1;; ++i) {
    lua_pushcfunction(L, [](lua_State* S) -> int {
      lua_getglobal(S, "keep");
      lua_pushfstring(S, "kept text, number %d", static_cast<int>(lua_tointeger(S, 1)));
      lua_rawseti(S, -2, lua_tointeger(S, 1));
      return 0;
    });
    lua_pushinteger(L, i);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) break;
  }
  lua_settop(L, garbage);
  // Room for a few small texts: each allocation of the loop below would find room only once
  // the collector had freed the text of the one before.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    lua_getglobal(S, "keep");
    const auto n = static_cast<lua_Integer>(lua_rawlen(S, -1));
    for (lua_Integer i = n; i > n - 4 && i > 0; --i) {
      lua_pushnil(S);
      lua_rawseti(S, -2, i);
    }
    return 0;
  });
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
  ASSERT_EQ(sandbox.Stopped(), std::nullopt);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
  EXPECT_EQ(sandbox.Stopped(), std::nullopt);
  sandbox.End(/*failed=*/true);
}

// A host value whose block the collector frees without its finalizer (Lua only warns when a
// finalizer cannot get memory): the record is the run's, not the block's, so it is destroyed at
// the run's end, once, and nothing reaches the freed block (the sanitizer stage runs this).
TEST_F(SandboxTest, AHostValueWhoseFinalizerIsLostIsDestroyedAtTheRunsEnd) {
  TagPtr held = tag(1030, {std::string("Хлеб")});
  const long before = held.use_count();
  detail::Sandbox sandbox;
  lua_State* L = sandbox.Begin(untimed());
  ASSERT_NE(L, nullptr);
  lua_pushcfunction(L, [](lua_State* S) -> int {
    detail::pushTag(S, *static_cast<const TagPtr*>(lua_touserdata(S, 1)));
    // Its finalizer is lost: the block is left without its metatable.
    lua_pushnil(S);
    lua_setmetatable(S, -2);
    return 0;
  });
  lua_pushlightuserdata(L, &held);
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), LUA_OK) << lua_tostring(L, -1);
  EXPECT_EQ(held.use_count(), before + 1);
  lua_gc(L, LUA_GCCOLLECT);  // the block is freed; the record stays the run's
  EXPECT_EQ(held.use_count(), before + 1);
  sandbox.End(/*failed=*/false);
  EXPECT_EQ(held.use_count(), before);
}

// Lua only warns when a finalizer fails (it could not get memory): the run fails for it, with a
// text of its own, and the next run starts clean in a fresh interpreter.
TEST_F(SandboxTest, AFinalizerThatFailedFailsTheRun) {
  detail::Sandbox sandbox;
  lua_State* L = sandbox.Begin(untimed());
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(sandbox.Stopped(), std::nullopt);
  lua_warning(L, "error in __gc", 0);
  EXPECT_EQ(sandbox.Stopped(), "script stopped: a host value's finalizer failed");
  const std::uint64_t states = detail::StatesMade();
  sandbox.End(/*failed=*/false);
  ASSERT_NE(sandbox.Begin(untimed()), nullptr);
  EXPECT_EQ(sandbox.Stopped(), std::nullopt);
  EXPECT_EQ(detail::StatesMade(), states + 1);
  sandbox.End(/*failed=*/false);
}

// The plain search against the library's own search: needles of every kind, periodic ones
// above all, in texts of few letters where partial matches abound.
TEST(FindPlain, AgreesWithTheLibrarysSearch) {
  struct Case {
    std::string hay;
    std::string needle;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", ""},
      {"", "a"},
      {"abc", "abcd"},
      {"abc", "abc"},
      {"abcabc", "cab"},
      {"ЭЛ.АДР@mail.ru", "@"},
      {std::string(1000, 'a') + "b", std::string(100, 'a') + "b"},
      {std::string(1000, 'a'), "b" + std::string(100, 'a')},
      {"abababababababac", "ababac"},
      {"aabaabaabaaab", "aabaaab"},
      {"xyzxyzxyzxyy", "xyzxyy"},
      {std::string("a\0b\0c", 5), std::string("\0c", 2)},
      {"\xff\xfe\xff\xff", "\xff\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hay.substr(0, 40) + " / " + c.needle.substr(0, 40));
    EXPECT_EQ(detail::findPlain(c.hay, c.needle), std::string_view(c.hay).find(c.needle));
  }
  std::mt19937 random(19);
  for (int i = 0; i < 200'000; ++i) {
    const int letters = 1 + static_cast<int>(random() % 3);
    const auto text = [&](std::size_t n) {
      std::string s;
      for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('a' + random() % letters);
      return s;
    };
    const std::string hay = text(random() % 40);
    std::string needle = text(random() % 10);
    if (random() % 4 == 0 && !hay.empty()) {  // a needle that is there
      const std::size_t from = random() % hay.size();
      needle = hay.substr(from, random() % (hay.size() - from + 1));
    }
    ASSERT_EQ(detail::findPlain(hay, needle), std::string_view(hay).find(needle))
        << hay << " / " << needle;
  }
}

}  // namespace
}  // namespace fn::tags::testing
