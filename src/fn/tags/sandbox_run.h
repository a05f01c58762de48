#pragma once
// Inside the sandbox: what a run of a state keeps (its budget, its bounds, the host values it
// holds), reached from the state through its extra space, and the library functions that
// check their work against it before they do it. Only the sandbox's own sources include this.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "fn/tags/sandbox.h"
#include "platform/clock.h"

namespace fn::tags::detail {

// An element of a table takes at least this many bytes (a tagged value): a range of more
// elements than the budget holds cannot be a table the run has built.
inline constexpr std::size_t kElementBytes = 16;
// table.sort takes at most this many elements: its n log n comparisons run inside one call.
inline constexpr lua_Integer kMaxSortElements = 10000;

struct Sandbox::Run {
  enum class Bound { None, Instructions, Deadline, Nesting };

  std::uint64_t number = 0;  // of the run going on, or of the last one
  std::size_t limit = 0;
  std::size_t base = 0;        // what the state takes without any run, charged to the run
  std::size_t stateBytes = 0;  // that, once the state is made
  std::size_t used = 0;        // the blocks the run allocated
  std::size_t kept = 0;        // the other blocks of the state
  std::size_t host = 0;        // what the host holds for the run: host values, the text handed over
  // The host values the run holds, by number.
  std::unordered_map<std::uint64_t, HostValue*> held;
  std::string handover;  // the text the host is handing over
  std::size_t handoverBytes = 0;
  lua_State* L = nullptr;
  Run* outer = nullptr;  // the run this one takes place inside, if any
  // The instructions executed, with the C work charged as instructions (see charge), from the
  // start of the outermost run.
  std::uint64_t executed = 0;
  std::uint64_t instructionLimit = 0;
  // The longest text the run can reach (made in the run, or a constant of its script): what
  // one instruction may compare, so each instruction counts one more for each
  // kCompareBytesPerInstruction of it, and the hook runs that much more often.
  std::size_t longestText = 0;
  int hookStep = kHookStep;
  const platform::Clock* clock = nullptr;
  std::chrono::milliseconds deadlineLength{0};
  platform::Clock::TimePoint deadline;
  std::size_t allocatedUncharged = 0;  // bytes allocated, not yet a whole instruction
  std::size_t bytesSinceClock = 0;     // bytes allocated since the clock was read
  // The collections the budget forced, the bytes allocated since the last, and whether the
  // budget counts as spent: a forced collection that follows the last after less than a
  // kCollectionShare of the budget was allocated (the run holds nearly all of it, and each
  // small allocation would walk the whole state again).
  std::uint64_t forcedCollections = 0;
  std::size_t allocatedSinceCollection = 0;
  bool spent = false;
  Bound passed = Bound::None;
  bool closing = false;        // the state is being closed: nothing is refused any more
  bool lostFinalizer = false;  // the interpreter warned of a finalizer that failed

  std::size_t charged() const { return base + used + host; }
  bool fits(std::size_t more) const {
    const std::size_t charged = base + used;
    const std::size_t held = charged + host;
    return charged >= base && held >= charged && held <= limit && more <= limit - held;
  }
  std::size_t maxElements() const { return limit / kElementBytes; }
  // Frees the text (an assignment would keep its storage, and a later one hand that storage
  // to the text assigned, where a long jump could lose it).
  void dropHandover() {
    host -= std::min(handoverBytes, host);
    handoverBytes = 0;
    std::string().swap(handover);
  }
  // Notes the deadline once it has passed.
  void readClock() {
    if (passed == Bound::None && clock->Now() >= deadline) passed = Bound::Deadline;
  }
  // Destroys the held value `it` points to and forgets it.
  void release(std::unordered_map<std::uint64_t, HostValue*>::iterator it) {
    HostValue* value = it->second;
    held.erase(it);
    host -= std::min(value->bytes, host);
    value->destroy(value);
  }
};

// The run of the state `L` (kept in the state's extra space by Sandbox::Begin).
inline Sandbox::Run& runOf(lua_State* L) {
  return **static_cast<Sandbox::Run**>(lua_getextraspace(L));
}

// A full collection the budget forces (the host asks for room that does not fit): counted
// against the run like the interpreter's own; none when the budget is spent already. Fails
// when the run is past a bound.
void collectForBudget(lua_State* L);

// Replace the functions of the string library (the table on top of the stack) whose work
// could be long or large inside one call by ones that check it first: rep, lower, upper,
// reverse, char, format; find searches plain text only.
void boundStringLibrary(lua_State* L);
// The same for the table library (on top of the stack): concat, insert, move, remove, unpack.
void boundTableLibrary(lua_State* L);

}  // namespace fn::tags::detail
