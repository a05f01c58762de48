#pragma once
// The sandbox one tag script runs in (inside the tags package only): a fresh Lua state per run
// under the bounds of ScriptLimits.
//
// - One memory budget per run. It counts what the interpreter allocates and what the host
//   holds for the run: the text it is handing over, the host values scripts hold, the working
//   copies a helper makes (checked before the helper builds them). Past the budget an
//   allocation fails and the run stops with "not enough memory".
// - An instruction bound, counted in steps of kHookStep, and a deadline read on the clock
//   seam: checked every step, at every call of a function and, while the run allocates, every
//   kClockEveryBytes. A run past either stops with "script stopped: more than 1000000
//   instructions" or "script stopped: more than 100 ms" and cannot go on: from then on every
//   instruction and every call fails again, and after the deadline every allocation fails too.
// - An allow-list of library functions: each one is either cheap, or linear in memory the run
//   has already paid for, or checks the size of its work before doing it (string.rep,
//   table.concat, insert, remove, move, unpack). The plain-text string.find is linear.
// - No metatable a script can set or reach: setmetatable is absent and the metatables of
//   strings, of host values and of the globals are locked (getmetatable gives false). So a
//   script has no finalizers, no to-be-closed values and no weak tables, and closing the state
//   runs host code only.
//
// Lua reports errors by a long jump through the host's functions: whatever a host function
// builds on the C++ side must be gone, or owned by the run, before it calls into Lua again.

#include <cstddef>
#include <lua.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fn/tags/tags.h"

namespace fn::tags::detail {

// The count hook runs every this many instructions.
inline constexpr int kHookStep = 1000;

class Sandbox {
 public:
  explicit Sandbox(const ScriptLimits& limits);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The state of the run; null when it could not be made.
  lua_State* get() const { return L_; }
  // The text of the bound the run has passed; none while it is within them.
  std::optional<std::string> Stopped() const;

  struct Run;

 private:
  std::unique_ptr<Run> run_;
  lua_State* L_ = nullptr;
};

// Within a run (`L` of a Sandbox). The functions that fail raise a Lua error.

// Opens the allowed library functions into the globals and locks the strings' metatable.
void openLibraries(lua_State* L);
// Fails with "not enough memory" unless `bytes` more fit the run's budget.
void reserveHost(lua_State* L, std::size_t bytes);
// Host memory held for the run until releaseHost (a host value a script holds).
void holdHost(lua_State* L, std::size_t bytes);
void releaseHost(lua_State* L, std::size_t bytes);
// Pushes a text the host has made for the run, counted against the budget while it is handed
// over; fails with "not enough memory" when it does not fit.
void pushHostText(lua_State* L, std::string&& text);

// The position of the first `needle` in `hay`, or npos: Crochemore and Perrin's two-way search,
// linear in both lengths and without working memory.
std::size_t findPlain(std::string_view hay, std::string_view needle);

}  // namespace fn::tags::detail
