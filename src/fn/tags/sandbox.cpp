#include "fn/tags/sandbox.h"

#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <random>
#include <string_view>
#include <utility>

#include "fn/tags/sandbox_run.h"
#include "platform/clock.h"

namespace fn::tags::detail {

// The failure of a run whose host value's finalizer was lost.
constexpr std::string_view kLostFinalizer = "script stopped: a host value's finalizer failed";

// While the run allocates, the clock is read again after this many bytes.
constexpr std::size_t kClockEveryBytes = std::size_t{256} << 10;
// After a run the state may hold up to the budget divided by this (its libraries, the scripts
// compiled into it, garbage); more, and it is thrown away.
constexpr std::size_t kKeptShare = 4;

// What C work counts as instructions: the bytes a run allocates (the library's work that
// fills them, the collector's that frees them later), the bytes a collection forced by the
// budget walks (the whole state), the bytes of the longest text the run reaches (what one
// instruction may compare: equal and ordered texts compare in C, byte by byte).
constexpr std::size_t kAllocatedBytesPerInstruction = 32;
constexpr std::size_t kCollectedBytesPerInstruction = 256;
constexpr std::size_t kCompareBytesPerInstruction = 16384;
// Between two collections the budget forces, the run allocates at least the budget divided by
// this; otherwise its budget is spent (see Run::spent): the run holds all but a sliver of it,
// and each small allocation would walk the whole state again.
constexpr std::size_t kCollectionShare = 64;

// The registry's names of the libraries as the state opened them (its first globals), of what
// every run's globals copy from them (a list of keys and values), and of the stand-ins of the
// library tables (see refuseWrite).
constexpr const char* kLibraries = "kx.libraries";
constexpr const char* kLibraryFields = "kx.libraryfields";
constexpr const char* kStandIns = "kx.standins";

namespace {

// Fills `out` from the kernel's generator (getrandom), or, where that fails, from
// std::random_device.
void hostRandom(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == size) return;
  std::random_device device;
  for (; got < size; ++got) bytes[got] = static_cast<unsigned char>(device());
}

std::atomic<std::uint64_t> statesMade{0};
std::atomic<std::uint64_t> runsBegun{0};

// The header of each block of the interpreter: the number of the run that allocated it. Lua
// aligns its blocks for numbers and pointers, 8 bytes on the board too.
struct BlockHeader {
  std::uint64_t run;
};
static_assert(sizeof(BlockHeader) == 8 && alignof(lua_Number) <= 8 && alignof(void*) <= 8 &&
              alignof(lua_Integer) <= 8);

using Run = Sandbox::Run;
using Bound = Run::Bound;

// Counts `n` instructions' worth of work against the run.
void charge(Run& run, std::uint64_t n) {
  run.executed += n;
  if (run.executed > run.instructionLimit && run.passed == Bound::None) {
    run.passed = Bound::Instructions;
  }
}

void chargeAllocated(Run& run, std::size_t bytes) {
  run.allocatedUncharged += bytes;
  if (run.allocatedUncharged >= kAllocatedBytesPerInstruction) {
    charge(run, run.allocatedUncharged / kAllocatedBytesPerInstruction);
    run.allocatedUncharged %= kAllocatedBytesPerInstruction;
  }
  run.allocatedSinceCollection += bytes;
  run.bytesSinceClock += bytes;
  if (run.bytesSinceClock >= kClockEveryBytes) {
    run.bytesSinceClock = 0;
    run.readClock();
  }
}

// A full collection forced by the budget, which walks the whole state; or none, and the
// budget is spent, when the last one came too few allocations ago.
void collected(Run& run) {
  if (run.forcedCollections > 0 && run.allocatedSinceCollection < run.limit / kCollectionShare) {
    run.spent = true;
    return;
  }
  ++run.forcedCollections;
  run.allocatedSinceCollection = 0;
  charge(run, (run.kept + run.used) / kCollectedBytesPerInstruction);
  run.readClock();
}

void hook(lua_State* L, lua_Debug* ar);

// The run reaches a text of `bytes`: each instruction counts one more for each
// kCompareBytesPerInstruction of the longest, and the hook runs as much more often, so that
// the instructions between two checks cost at most what kHookStep plain ones do.
void reachText(Run& run, std::size_t bytes) {
  if (bytes <= run.longestText) return;
  run.longestText = bytes;
  const std::size_t weight = 1 + bytes / kCompareBytesPerInstruction;
  const int step = static_cast<int>(std::max<std::size_t>(1, kHookStep / weight));
  if (step < run.hookStep && run.L != nullptr && lua_gethook(run.L) == hook) {
    run.hookStep = step;
    lua_sethook(run.L, hook, LUA_MASKCALL | LUA_MASKCOUNT, step);
  }
}

// A block of an earlier run is the state's: freeing or shrinking it changes nothing for the
// run, and one that grows becomes the run's whole. Shrinking never fails (Lua relies on it).
void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  Run& run = *static_cast<Run*>(ud);
  BlockHeader* block = ptr != nullptr ? static_cast<BlockHeader*>(ptr) - 1 : nullptr;
  const std::size_t old = ptr != nullptr ? osize : 0;
  const bool runs = block != nullptr && block->run == run.number;
  if (nsize == 0) {
    if (block != nullptr) {
      (runs ? run.used : run.kept) -= old;
      std::free(block);
    }
    return nullptr;
  }
  const bool grows = nsize > old;
  if (grows && !run.closing) {
    if (run.spent || !run.fits(runs ? nsize - old : nsize)) {
      // The interpreter collects all its garbage now and asks again.
      if (!run.spent) collected(run);
      return nullptr;
    }
    chargeAllocated(run, nsize - old);
    // A new text (Lua gives the kind of a new object as its old size).
    if (block == nullptr && osize == LUA_TSTRING) reachText(run, nsize);
    // Past a bound the run only unwinds: it gets no more memory.
    if (run.passed != Bound::None) return nullptr;
  }
  if (nsize > std::numeric_limits<std::size_t>::max() - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + nsize));
  if (header == nullptr) return nullptr;
  if (block == nullptr) {
    header->run = run.number;
    run.used += nsize;
  } else if (runs) {
    run.used = run.used - old + nsize;
  } else if (grows) {
    run.kept -= old;
    header->run = run.number;
    run.used += nsize;
  } else {
    run.kept = run.kept - old + nsize;
  }
  return header + 1;
}

// The text of a passed bound, written into `out` (no allocation on the C++ side: a Lua error
// follows it).
void stopText(const Run& run, char (&out)[96]) {
  if (run.passed == Bound::Instructions) {
    std::snprintf(out, sizeof out, "script stopped: more than %llu instructions",
                  static_cast<unsigned long long>(run.instructionLimit));
  } else if (run.passed == Bound::Nesting) {
    std::snprintf(out, sizeof out, "script stopped: scripts nested deeper than %d", kMaxNesting);
  } else {
    std::snprintf(out, sizeof out, "script stopped: more than %lld ms",
                  static_cast<long long>(run.deadlineLength.count()));
  }
}

// The interpreter's warnings: the only ones a run can cause are those of a finalizer that
// failed (it could not get memory); the run fails for it (Sandbox::Stopped), and its state is
// not used again.
void warning(void* ud, const char*, int) { static_cast<Run*>(ud)->lostFinalizer = true; }

[[noreturn]] void raiseStop(lua_State* L, const Run& run) {
  // Stopped for good: every further instruction and call comes back here.
  lua_sethook(L, hook, LUA_MASKCALL | LUA_MASKCOUNT, 1);
  char text[96];
  stopText(run, text);
  lua_pushstring(L, text);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Runs every kHookStep instructions and at every call of a function (a library or host
// function included, before its work).
void hook(lua_State* L, lua_Debug* ar) {
  Run& run = runOf(L);
  if (ar->event == LUA_HOOKCOUNT && run.passed == Bound::None) {
    const std::size_t weight = 1 + run.longestText / kCompareBytesPerInstruction;
    charge(run, static_cast<std::uint64_t>(run.hookStep) * weight);
  }
  run.readClock();
  if (run.passed != Bound::None) raiseStop(L, run);
}

// Fails as the interpreter fails when its allocation is refused: the same text, no position.
[[noreturn]] void outOfMemory(lua_State* L) {
  lua_pushliteral(L, "not enough memory");
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Whether `bytes` more fit the run's budget, once the garbage is collected if need be (as
// the interpreter does before it refuses an allocation).
bool makeRoom(lua_State* L, std::size_t bytes) {
  Run& run = runOf(L);
  if (!run.spent && run.fits(bytes)) return true;
  collectForBudget(L);
  return !run.spent && run.fits(bytes);
}

// Locks the metatable of the value at `idx`: getmetatable gives false for it.
void lockMetatable(lua_State* L, int idx) {
  if (lua_getmetatable(L, idx) == 0) return;
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

// Appends the key and the value on top of the stack to the list `pairs`.
void appendPair(lua_State* L, int pairs) {
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, pairs));
  lua_rawseti(L, pairs, n + 2);
  lua_rawseti(L, pairs, n + 1);
}

// Sets the fields of the list of keys and values at `pairs` in the table at `into`.
void setPairs(lua_State* L, int pairs, int into) {
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, pairs));
  for (lua_Integer i = 1; i < n; i += 2) {
    lua_rawgeti(L, pairs, i);
    lua_rawgeti(L, pairs, i + 1);
    lua_rawset(L, into);
  }
}

// The library tables `string`, `table` and `math` are the same for every run of a state, and
// read-only: a run sees an empty stand-in for each, whose reads go through to the library's
// own table (out of the script's reach), whose writes fail with this, and whose pairs walk the
// library's table. What rawset puts into a stand-in stays there for the rest of the run; the
// state is not used again after such a run (settle).
int refuseWrite(lua_State* L) {
  return luaL_error(L, "library table '%s' is read-only", lua_tostring(L, lua_upvalueindex(1)));
}

// next over the library's table (upvalue 1).
int nextInLibrary(lua_State* L) {
  lua_settop(L, 2);
  if (lua_next(L, lua_upvalueindex(1)) != 0) return 2;
  lua_pushnil(L);
  return 1;
}

// __pairs of a stand-in: nextInLibrary (upvalue 1), the stand-in, nil.
int pairsOfLibrary(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// Opens the allowed libraries into the globals the state was made with, puts stand-ins in
// place of the library tables, adds the fixed globals of `addFixed`, and keeps them in the
// registry as what every run copies.
void makeLibraries(lua_State* L, void (*addFixed)(lua_State*));

// Puts the state between runs: the globals are the libraries' own again, so that nothing of
// the run's environment is reachable any more. Gives whether the stand-ins of the library
// tables are still empty, so that the state can serve another run.
int settle(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kLibraries);
  lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_getfield(L, LUA_REGISTRYINDEX, kStandIns);
  const int standIns = lua_gettop(L);
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, standIns));
  bool empty = true;
  for (lua_Integer i = 1; i <= n && empty; ++i) {
    lua_rawgeti(L, standIns, i);
    lua_pushnil(L);
    empty = lua_next(L, -2) == 0;
    lua_settop(L, standIns);
  }
  lua_pushboolean(L, empty ? 1 : 0);
  return 1;
}

}  // namespace

const platform::Clock& ThreadCpuClock() {
  class ThreadCpu final : public platform::Clock {
   public:
    TimePoint Now() const override {
      timespec t{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return TimePoint(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
  };
  static const ThreadCpu clock;
  return clock;
}

void collectForBudget(lua_State* L) {
  Run& run = runOf(L);
  if (run.spent) return;
  collected(run);
  if (run.passed != Bound::None) raiseStop(L, run);
  if (!run.spent) lua_gc(L, LUA_GCCOLLECT);
}

void reachLongText(lua_State* L, std::size_t bytes) { reachText(runOf(L), bytes); }

std::uint64_t StatesMade() { return statesMade.load(); }

std::uint64_t RunsBegun() { return runsBegun.load(); }

Sandbox::Sandbox() : run_(std::make_unique<Run>()) {}

Sandbox::~Sandbox() { close(); }

lua_State* Sandbox::Begin(const ScriptLimits& limits, Sandbox* outer) {
  runsBegun.fetch_add(1, std::memory_order_relaxed);
  Run& run = *run_;
  // The blocks of the last run are the state's from here on.
  ++run.number;
  run.kept += run.used;
  run.used = 0;
  run.base = run.stateBytes;
  run.host = 0;
  run.instructionLimit = limits.instructions;
  run.longestText = 0;
  run.hookStep = kHookStep;
  run.allocatedUncharged = 0;
  run.bytesSinceClock = 0;
  run.forcedCollections = 0;
  run.allocatedSinceCollection = 0;
  run.spent = false;
  run.passed = Bound::None;
  run.lostFinalizer = false;
  run.outer = outer != nullptr ? outer->run_.get() : nullptr;
  if (const Run* around = run.outer) {
    // Inside another run: what that one has left of its budget, its instructions (a run
    // costs at least a step of them, however few it executes) and its deadline.
    const std::size_t held = around->charged();
    run.limit = std::min(limits.memoryBytes, held < around->limit ? around->limit - held : 0);
    run.executed = around->executed + kHookStep;
    run.clock = around->clock;
    run.deadlineLength = around->deadlineLength;
    run.deadline = around->deadline;
    if (run.executed > run.instructionLimit) run.passed = Bound::Instructions;
    run.readClock();
  } else {
    run.limit = limits.memoryBytes;
    run.executed = 0;
    run.clock = limits.clock != nullptr ? limits.clock : &ThreadCpuClock();
    run.deadlineLength = limits.deadline;
    run.deadline = run.clock->Now() + limits.deadline;
  }
  if (L_ == nullptr) {
    // A fresh state, made by this run: its blocks are the run's.
    run.base = 0;
    L_ = lua_newstate(allocate, run_.get());
    if (L_ == nullptr) return nullptr;
    statesMade.fetch_add(1, std::memory_order_relaxed);
    *static_cast<Run**>(lua_getextraspace(L_)) = run_.get();
    run.L = L_;
    lua_setwarnf(L_, warning, run_.get());
    // Nearly all a run allocates is garbage when it ends, while the state's own part (its
    // libraries, the compiled scripts) is marked at every cycle: a cycle starts once the
    // state holds four times what the last one left, not twice.
    lua_gc(L_, LUA_GCINC, 400, 0, 0);
    run.stateBytes = run.used;
  }
  // The instruction count starts again.
  lua_sethook(L_, hook, LUA_MASKCALL | LUA_MASKCOUNT, kHookStep);
  return L_;
}

void Sandbox::End(bool failed) {
  Run& run = *run_;
  while (!run.held.empty()) run.release(run.held.begin());
  run.dropHandover();
  if (Run* around = run.outer) {
    // What the run executed is the outer run's, and a bound it passed stops that one too
    // (past its memory it fails alone: the outer run's own budget is whole).
    around->executed = std::max(around->executed, run.executed);
    if (around->passed == Bound::None) around->passed = run.passed;
    run.outer = nullptr;
  }
  if (L_ == nullptr) return;
  const bool keep = !failed && run.passed == Bound::None && !run.lostFinalizer &&
                    run.kept + run.used <= run.limit / kKeptShare;
  lua_settop(L_, 0);
  if (keep) {
    lua_pushcfunction(L_, settle);
    const bool settled = lua_pcall(L_, 0, 1, 0) == LUA_OK && lua_toboolean(L_, -1) != 0;
    lua_settop(L_, 0);
    if (settled) return;
  }
  close();
}

// No script code runs here: a script can set no finalizer and keep no to-be-closed value, so
// closing runs only the host values' own finalizers, and these must not be refused what they
// need, whatever bound the run passed. The next run gets a fresh state, under fresh counts.
void Sandbox::close() {
  if (L_ == nullptr) return;
  lua_sethook(L_, nullptr, 0, 0);
  run_->closing = true;
  lua_close(L_);
  L_ = nullptr;
  const std::uint64_t number = run_->number;
  *run_ = Run();
  run_->number = number;
}

void Sandbox::StopNesting() {
  if (run_->passed == Bound::None) run_->passed = Bound::Nesting;
}

bool Sandbox::Refused() const { return run_->forcedCollections > 0 || run_->spent; }

std::optional<std::string> Sandbox::Stopped() const {
  if (run_->passed == Bound::None) {
    if (run_->lostFinalizer) return std::string(kLostFinalizer);
    return std::nullopt;
  }
  char text[96];
  stopText(*run_, text);
  return std::string(text);
}

namespace {

// The environment's library functions, library by library: only the names listed here reach
// a script, whatever else a library has now or will have (the tests list them name by name).
// Left out: loading code or files, printing, catching errors (a script could otherwise catch
// its own bound and go on), collector control, metatables of its own (setmetatable), patterns
// (a Lua pattern can take exponential time inside one call: gmatch, gsub, match), dumping
// functions, and the functions a library may keep for older programs (math.pow, ...), so that
// the environment is the same however the library was built. The functions whose work could
// be long or large inside one call check it first (boundStringLibrary, boundTableLibrary);
// sort takes at most kMaxSortElements (a comparison function of the script's is counted as
// its own code).
struct AllowedLibrary {
  const char* name;  // LUA_GNAME: the base library, whose functions are globals
  lua_CFunction open;
  std::initializer_list<const char*> names;
  void (*bound)(lua_State*) = nullptr;
};

const AllowedLibrary kAllowed[] = {
    {LUA_GNAME,
     luaopen_base,
     {"assert", "error", "getmetatable", "ipairs", "next", "pairs", "rawequal", "rawget", "rawlen",
      "rawset", "select", "tonumber", "tostring", "type", "_VERSION"}},
    {LUA_STRLIBNAME,
     luaopen_string,
     {"byte", "char", "find", "format", "len", "lower", "pack", "packsize", "rep", "reverse", "sub",
      "unpack", "upper"},
     boundStringLibrary},
    {LUA_TABLIBNAME,
     luaopen_table,
     {"concat", "insert", "move", "pack", "remove", "sort", "unpack"},
     boundTableLibrary},
    {LUA_MATHLIBNAME,
     luaopen_math,
     {"abs",  "acos",   "asin",       "atan", "ceil",       "cos", "deg",        "exp",  "floor",
      "fmod", "huge",   "log",        "max",  "maxinteger", "min", "mininteger", "modf", "pi",
      "rad",  "random", "randomseed", "sin",  "sqrt",       "tan", "tointeger",  "type", "ult"}},
    {LUA_UTF8LIBNAME, luaopen_utf8, {"char", "charpattern", "codepoint", "codes", "len", "offset"}},
};

// Copies the fields `names` of the table at `from` into the table on top of the stack.
void copyAllowed(lua_State* L, int from, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    lua_getfield(L, from, name);
    lua_setfield(L, -2, name);
  }
}

void makeLibraries(lua_State* L, void (*addFixed)(lua_State*)) {
  // The allowed the state will keep: only what the allow-list copies into them.
  lua_newtable(L);
  const int allowed = lua_gettop(L);
  for (const AllowedLibrary& lib : kAllowed) {
    // Opened out of the allowed (the base library opens into the state's first allowed,
    // which nothing reaches once they are replaced below).
    luaL_requiref(L, lib.name, lib.open, 0);
    const int opened = lua_gettop(L);
    if (std::string_view(lib.name) == LUA_GNAME) {
      lua_pushvalue(L, allowed);
      copyAllowed(L, opened, lib.names);
    } else {
      lua_createtable(L, 0, static_cast<int>(lib.names.size()));
      copyAllowed(L, opened, lib.names);
      if (lib.bound != nullptr) lib.bound(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, allowed, lib.name);
    }
    lua_settop(L, allowed);
  }
  // The strings' methods are the allowed string functions.
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1) != 0) {
    lua_getfield(L, allowed, LUA_STRLIBNAME);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
  }
  lockMetatable(L, -1);
  lua_pop(L, 1);
  lua_pushvalue(L, allowed);
  lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  // The libraries as opened, and the first globals, are garbage from here: the state keeps
  // only the copies (every run is charged what the state takes).
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  for (const AllowedLibrary& lib : kAllowed) {
    lua_pushnil(L);
    lua_setfield(L, -2, lib.name);
  }
  lua_settop(L, allowed - 1);
  lua_gc(L, LUA_GCCOLLECT);

  // Stand-ins for the library tables, read-only (see refuseWrite); the strings' methods stay
  // the library's own table.
  lua_createtable(L, 4, 0);
  const int standIns = lua_gettop(L);
  lua_Integer n = 0;
  for (const char* name : {LUA_STRLIBNAME, LUA_TABLIBNAME, LUA_MATHLIBNAME, LUA_UTF8LIBNAME}) {
    lua_getglobal(L, name);
    const int library = lua_gettop(L);
    lua_newtable(L);
    lua_createtable(L, 0, 4);
    lua_pushvalue(L, library);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, name);
    lua_pushcclosure(L, refuseWrite, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, library);
    lua_pushcclosure(L, nextInLibrary, 1);
    lua_pushcclosure(L, pairsOfLibrary, 1);
    lua_setfield(L, -2, "__pairs");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, standIns, ++n);
    lua_setglobal(L, name);
    lua_settop(L, standIns);
  }
  lua_setfield(L, LUA_REGISTRYINDEX, kStandIns);

  addFixed(L);

  // What every run's globals copy: all of these but _G, which is the run's own globals.
  lua_pushglobaltable(L);
  const int globals = lua_gettop(L);
  lua_newtable(L);
  for (lua_pushnil(L); lua_next(L, globals) != 0;) {
    if (lua_rawequal(L, -1, globals) != 0) {
      lua_pop(L, 1);
      continue;
    }
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    appendPair(L, globals + 1);
  }
  lua_setfield(L, LUA_REGISTRYINDEX, kLibraryFields);
  lua_setfield(L, LUA_REGISTRYINDEX, kLibraries);
}

}  // namespace

void openLibraries(lua_State* L, int room, void (*addFixed)(lua_State*)) {
  Run& run = runOf(L);
  if (lua_getfield(L, LUA_REGISTRYINDEX, kLibraryFields) != LUA_TTABLE) {
    lua_pop(L, 1);
    // The state's own libraries, made by its first run: what they take is charged to the
    // later runs as it is to this one.
    const std::size_t before = run.used;
    makeLibraries(L, addFixed);
    if (run.used > before) run.stateBytes += run.used - before;
    lua_getfield(L, LUA_REGISTRYINDEX, kLibraryFields);
  }
  const int fields = lua_gettop(L);
  lua_createtable(L, 0, static_cast<int>(lua_rawlen(L, fields) / 2) + 1 + std::max(room, 0));
  const int globals = fields + 1;
  setPairs(L, fields, globals);
  lua_pushvalue(L, globals);
  lua_setfield(L, globals, LUA_GNAME);
  lua_pushvalue(L, globals);
  lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  // A seed of its own from the host's randomness: the library's own seed (the time and an
  // address) is the same for every run within a second.
  std::uint64_t seed[2] = {0, 0};
  hostRandom(seed, sizeof seed);
  lua_getfield(L, globals, LUA_MATHLIBNAME);
  lua_getfield(L, -1, "randomseed");
  lua_pushinteger(L, static_cast<lua_Integer>(seed[0]));
  lua_pushinteger(L, static_cast<lua_Integer>(seed[1]));
  lua_call(L, 2, 0);
  lua_settop(L, fields - 1);
}

void reserveHost(lua_State* L, std::size_t bytes) {
  if (!makeRoom(L, bytes)) outOfMemory(L);
}

std::uint64_t holdHost(lua_State* L, HostValue* value, std::size_t bytes,
                       void (*destroy)(HostValue*)) {
  static std::atomic<std::uint64_t> numbers{0};
  Run& run = runOf(L);
  value->id = numbers.fetch_add(1, std::memory_order_relaxed) + 1;
  value->bytes = bytes;
  value->destroy = destroy;
  run.held.emplace(value->id, value);
  run.host += bytes;
  return value->id;
}

HostValue* findHost(lua_State* L, std::uint64_t id) {
  const Run& run = runOf(L);
  const auto it = run.held.find(id);
  return it != run.held.end() ? it->second : nullptr;
}

void releaseHost(lua_State* L, std::uint64_t id) {
  Run& run = runOf(L);
  if (auto it = run.held.find(id); it != run.held.end()) run.release(it);
}

void pushHostText(lua_State* L, std::string&& text) {
  Run& run = runOf(L);
  run.dropHandover();  // left by a push that failed
  // Owned by the run from here: a failing push below leaves it to the run, not lost.
  run.handover = std::string(std::move(text));
  run.handoverBytes = run.handover.capacity();
  run.host += run.handoverBytes;
  // The helper that made it may have taken a while.
  run.readClock();
  if (run.passed != Bound::None) {
    run.dropHandover();
    raiseStop(L, run);
  }
  if (!makeRoom(L, run.handover.size())) {  // the interpreter's copy beside the host's
    run.dropHandover();
    outOfMemory(L);
  }
  lua_pushlstring(L, run.handover.data(), run.handover.size());
  run.dropHandover();
}

}  // namespace fn::tags::detail
