#pragma once
// The sandbox the tag scripts run in (inside the tags package only): a Lua state that serves
// run after run, each run under the bounds of ScriptLimits and in an environment of its own.
//
// - One memory budget per run. It counts what the run has the interpreter allocate, what a
//   fresh state with its libraries takes (whether or not the run made the state), and what the
//   host holds for the run: the text it is handing over, the host values scripts hold, the
//   working copies a helper makes (checked before the helper builds them). Each block of the
//   interpreter carries the number of the run that allocated it, so the blocks of earlier runs
//   (scripts compiled into the state, garbage the collector has not reached yet) are never the
//   run's, and freeing them gives it nothing. Past the budget an allocation fails and the run
//   stops with "not enough memory".
// - An instruction bound, counted in steps of kHookStep, and a deadline read on the clock
//   seam (the thread's processor time unless the limits name another clock), both counted
//   from the run's start: checked every step, at every call of a function and, while the run
//   allocates, every kClockEveryBytes. A run past either stops with "script stopped: more
//   than 1000000 instructions" or "script stopped: more than 1000 ms" and cannot go on: from
//   then on every instruction, every call and every allocation fails again.
// - The C work of a run counts as instructions, so that the bound holds whatever the
//   instructions do: the bytes it allocates, the whole state for each collection the budget
//   forces (the clock is read then too), and the longest text it reaches for each
//   instruction (texts compare in C byte by byte); the hook runs more often as that text
//   grows. A frozen clock (the fuzz target's) still sees a runaway run.
// - Runs inside runs share one set of bounds (Begin's `outer`), kMaxNesting deep at most.
// - An allow-list of library functions: each one is either cheap, or linear in memory the run
//   has already paid for, or checks the size of its work before doing it (string.rep,
//   string.pack, table.concat, insert, remove, move, unpack, and sort, at most 10,000
//   elements). The plain-text string.find is linear; utf8's functions, string.unpack and
//   string.packsize are linear in their texts.
// - A fresh environment per run (openLibraries): new globals holding the library functions,
//   the host's fixed helpers and read-only stand-ins of the library tables `string`, `table`,
//   `math` and `utf8` (writing a field fails with "library table 'string' is read-only";
//   reading it, and pairs, reach the library's own table, which no script can reach itself);
//   the random generator is seeded afresh from the host's randomness (getrandom), never from
//   the time. A run can change only tables made for it, and no library function keeps
//   anything for the next run.
// - No metatable a script can set or reach: setmetatable is absent and the metatables of
//   strings, of host values and of the globals are locked (getmetatable gives false). So a
//   script has no finalizers, no to-be-closed values and no weak tables, and closing the state
//   runs host code only.
// - Host values a script holds are owned by the run (holdHost) and destroyed at its end: the
//   host keeps nothing for a script beyond its run. A finalizer lost for want of memory (Lua
//   warns instead of failing) fails the run ("script stopped: a host value's finalizer failed").
// - The state is thrown away after a run that failed (a bound passed, the memory ran out, the
//   script raised an error), that put a field into a library stand-in (rawset gets past the
//   refusal), or that leaves the state holding more than a quarter of the budget; the next run
//   gets a fresh one.
//
// Lua reports errors by a long jump through the host's functions: whatever a host function
// builds on the C++ side must be gone, or owned by the run, before it calls into Lua again.

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fn/tags/tags.h"
#include "platform/clock.h"

namespace fn::tags::detail {

// The count hook runs every this many instructions.
inline constexpr int kHookStep = 1000;
// Runs inside runs (a script that renders a tag whose scripts run) go at most this deep.
inline constexpr int kMaxNesting = 8;

// A value the host made for a run and a script holds. The record lives in memory the host
// allocated and the run owns: the interpreter's block of the value holds only the record's
// number, never its address. A block the collector frees without calling its finalizer (a
// finalizer that could not get memory, which Lua turns into a warning) leaves nothing
// dangling: the record is still the run's, destroyed at its end, and the block's number finds
// no record any more. Numbers are never used twice in a process.
struct HostValue {
  std::uint64_t id = 0;
  std::size_t bytes = 0;
  void (*destroy)(HostValue*) = nullptr;  // destroys the value and frees the record
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Starts a run under `limits` and gives its state: the one the last run left, or a fresh one
  // (what making it takes is this run's). Null when no state could be made. The run's
  // environment comes from openLibraries. A run inside the run going on in `outer` (a script
  // that renders a tag runs that tag's scripts) shares its bounds: it gets what is left of
  // the outer run's budget, counts on from its instructions (at least a step for the run),
  // keeps its deadline, and a bound it passes stops the outer run as well.
  [[nodiscard]] lua_State* Begin(const ScriptLimits& limits, Sandbox* outer = nullptr);
  // Ends the run begun last: destroys the host values it still holds, then makes the state
  // ready for the next run, or throws it away (see above; always when `failed`).
  void End(bool failed);

  // The run going on would start one nested deeper than kMaxNesting: it stops with "script
  // stopped: scripts nested deeper than 8" (and so do the runs around it).
  void StopNesting();

  // Whether the budget refused the run memory (Begin gives null when it could not make the
  // state within it).
  [[nodiscard]] bool Refused() const;

  // The text of the bound the run has passed; none while it is within them.
  [[nodiscard]] std::optional<std::string> Stopped() const;

  struct Run;

 private:
  void close();

  std::unique_ptr<Run> run_;
  lua_State* L_ = nullptr;
};

// The running thread's processor time, the clock of the deadline unless ScriptLimits names
// another: a thread that waits for the processor on a loaded board does not lose its time.
const platform::Clock& ThreadCpuClock();

// The states made and the runs begun so far in the process (for tests and benchmarks).
std::uint64_t StatesMade();
std::uint64_t RunsBegun();

// Within a run (`L` of a Sandbox). The functions that fail raise a Lua error.

// Makes the run's globals, with room for `room` more names: the allowed library functions,
// copies of the library tables (also the strings' methods), and the globals `addFixed` set
// when the state's own libraries were made, the first time (functions and constants the same
// for every run; `addFixed` may also prepare the registry). Locks the strings' metatable.
void openLibraries(lua_State* L, int room, void (*addFixed)(lua_State*));
// Fails with "not enough memory" unless `bytes` more fit the run's budget.
void reserveHost(lua_State* L, std::size_t bytes);
// Takes `value` (a record the host allocated, `bytes` of host memory) for the run and gives
// its number. Call reserveHost for the bytes first: nothing is refused here. Counted until
// releaseHost, or until the run ends; either calls `destroy`.
std::uint64_t holdHost(lua_State* L, HostValue* value, std::size_t bytes,
                       void (*destroy)(HostValue*));
// The value of number `id` the run holds; null when it is gone (released, or another run's).
HostValue* findHost(lua_State* L, std::uint64_t id);
// Releases the value of number `id` (its finalizer): destroyed now; nothing for one gone.
void releaseHost(lua_State* L, std::uint64_t id);
// The run reaches a text of `bytes` it did not make itself (the constants of a script loaded
// by an earlier run, at most its text): counted as a text it made (see the C work above).
void reachLongText(lua_State* L, std::size_t bytes);
// Pushes a text the host has made for the run, counted against the budget while it is handed
// over; fails with "not enough memory" when it does not fit.
void pushHostText(lua_State* L, std::string&& text);

// The position of the first `needle` in `hay`, or npos: the C library's memmem, linear in both
// lengths and without working memory.
std::size_t findPlain(std::string_view hay, std::string_view needle);

}  // namespace fn::tags::detail
