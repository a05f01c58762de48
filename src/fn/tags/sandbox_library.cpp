// The library functions a run calls through the sandbox: each checks the work it is asked
// for against the run's budget before the library's own function does it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fn/tags/sandbox.h"
#include "fn/tags/sandbox_run.h"

namespace fn::tags::detail {

namespace {

// Each one checks what would make its loop long, then calls the library's own function (its
// first upvalue) with the same arguments.

int callLibrary(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Calls the library's own function (a C function, the first upvalue) in the frame of the
// function that checked its work: what it raises reads as if the script had called it.
int libraryInPlace(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

// The auxiliary library builds a long result in a buffer it allocates straight from the
// allocator, without the collection the interpreter runs before it refuses an allocation: a
// function that builds one collects the garbage first when `bytes` (what its buffer will
// take, or more) would not fit. Whether a script fits its budget then does not depend on when
// the collector last ran, nor on what earlier runs of the same state left.
void collectFor(lua_State* L, std::uint64_t bytes) {
  if (bytes <= LUAL_BUFFERSIZE) return;  // built on the C stack
  const Sandbox::Run& run = runOf(L);
  if (bytes > run.limit || !run.fits(static_cast<std::size_t>(bytes))) collectForBudget(L);
}

// string.rep(s, n [, sep]): the result's size before it is built; nothing to repeat gives ""
// at once (the library would go round its loop n times for it).
int boundedRep(lua_State* L) {
  std::size_t l = 0;
  std::size_t lsep = 0;
  luaL_checklstring(L, 1, &l);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &lsep);
  if (n <= 0 || l + lsep == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  const std::uint64_t unit = std::uint64_t{l} + lsep;
  const std::uint64_t room = runOf(L).limit;
  const auto more = static_cast<std::uint64_t>(n - 1);
  if (more > room / unit || l + more * unit > room) {
    return luaL_error(L, "resulting string too large");
  }
  collectFor(L, l + more * unit);
  return callLibrary(L);
}

// The most bytes string.pack writes for `format` with `args` texts for its "s" and "z": each
// option writes at most 16 bytes of its own and pads to at most 16 more, "c<n>" n bytes, "s"
// and "z" their text. Counts past `limit` stop the count (the result is then too large).
std::uint64_t packedSizeAtMost(std::string_view format, std::uint64_t texts, std::uint64_t limit) {
  std::uint64_t size = texts;
  for (std::size_t i = 0; i < format.size() && size <= limit; ++i) {
    size += 32;
    if (format[i] != 'c') continue;
    std::uint64_t n = 0;
    while (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
      n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(format[++i] - '0'),
                                  limit + 1);
    }
    size += n;
  }
  return size;
}

// string.pack(fmt, ...): the result's size, checked before it is built.
int boundedPack(lua_State* L) {
  std::size_t l = 0;
  const char* format = luaL_checklstring(L, 1, &l);
  std::uint64_t texts = 0;
  for (int i = 2; i <= lua_gettop(L); ++i) {
    if (lua_type(L, i) == LUA_TSTRING) texts += lua_rawlen(L, i);
  }
  const std::uint64_t room = runOf(L).limit;
  const std::uint64_t size = packedSizeAtMost(std::string_view(format, l), texts, room);
  if (size > room) return luaL_error(L, "resulting string too large");
  collectFor(L, size);
  return callLibrary(L);
}

// string.lower, string.upper, string.reverse: a buffer the size of the text.
int sizedByText(lua_State* L) {
  std::size_t l = 0;
  luaL_checklstring(L, 1, &l);
  collectFor(L, l);
  return libraryInPlace(L);
}

// string.char(...): a byte per argument.
int sizedByArguments(lua_State* L) {
  collectFor(L, static_cast<std::uint64_t>(lua_gettop(L)));
  return libraryInPlace(L);
}

// string.format(f, ...): the buffer grows by doubling up to about twice what it holds: the
// format and its texts, and a few dozen bytes for any other value.
int sizedFormat(lua_State* L) {
  std::uint64_t bytes = 0;
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    std::size_t l = 0;
    bytes += lua_type(L, i) == LUA_TSTRING ? (lua_tolstring(L, i, &l), l) : 64;
  }
  collectFor(L, 2 * bytes);
  return libraryInPlace(L);
}

std::size_t sepLength(lua_State* L) {
  std::size_t l = 0;
  luaL_optlstring(L, 2, "", &l);
  return l;
}

// table.concat(t [, sep [, i [, j]]]): the number of elements.
int boundedConcat(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_optstring(L, 2, "");
  const lua_Integer first = luaL_optinteger(L, 3, 1);
  const lua_Integer last = luaL_opt(L, luaL_checkinteger, 4, luaL_len(L, 1));
  const auto span = static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first);
  if (first <= last && span >= runOf(L).maxElements()) {
    return luaL_error(L, "too many elements to concatenate");
  }
  if (first <= last) {
    // The buffer, as string.format's; a value that is not a text fails in the library.
    std::uint64_t bytes = static_cast<std::uint64_t>(span) * sepLength(L);
    for (lua_Integer i = first;; ++i) {
      std::size_t l = 0;
      if (lua_geti(L, 1, i) == LUA_TSTRING) lua_tolstring(L, -1, &l);
      lua_pop(L, 1);
      bytes += l;
      if (i == last) break;
    }
    collectFor(L, 2 * bytes);
  }
  return callLibrary(L);
}

// table.insert(t, [pos,] v): the elements to shift up.
int boundedInsert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (lua_gettop(L) == 3) {
    const lua_Integer size = luaL_len(L, 1);
    const lua_Integer pos = luaL_checkinteger(L, 2);
    const auto end = static_cast<lua_Unsigned>(size) + 1u;  // the first empty element
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < end, 2, "position out of bounds");
    if (end - static_cast<lua_Unsigned>(pos) > runOf(L).maxElements()) {
      return luaL_error(L, "table too long to insert into");
    }
  }
  return callLibrary(L);
}

// table.remove(t [, pos]): the elements to shift down.
int boundedRemove(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer size = luaL_len(L, 1);
  const lua_Integer pos = luaL_optinteger(L, 2, size);
  if (pos != size) {
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 2,
                  "position out of bounds");
  }
  const auto shifts = static_cast<lua_Unsigned>(size) - static_cast<lua_Unsigned>(pos);
  if (pos < size && shifts > runOf(L).maxElements()) {
    return luaL_error(L, "table too long to remove from");
  }
  return callLibrary(L);
}

// table.move(a1, f, e, t [, a2]): the number of elements.
int boundedMove(lua_State* L) {
  const lua_Integer f = luaL_checkinteger(L, 2);
  const lua_Integer e = luaL_checkinteger(L, 3);
  const lua_Integer t = luaL_checkinteger(L, 4);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (!lua_isnoneornil(L, 5)) luaL_checktype(L, 5, LUA_TTABLE);
  if (e >= f) {
    luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
    const auto n = static_cast<lua_Unsigned>(e) - static_cast<lua_Unsigned>(f) + 1u;
    luaL_argcheck(L, n <= runOf(L).maxElements(), 3, "too many elements to move");
    luaL_argcheck(L, t <= LUA_MAXINTEGER - static_cast<lua_Integer>(n) + 1, 4,
                  "destination wrap around");
  }
  return callLibrary(L);
}

// table.sort(t [, comp]): the number of elements, so that one call stays bounded.
int boundedSort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer n = luaL_len(L, 1);
  luaL_argcheck(L, n <= kMaxSortElements, 1, "too many elements to sort");
  return callLibrary(L);
}

// table.unpack(t [, i [, j]]): the number of results.
int boundedUnpack(lua_State* L) {
  const lua_Integer first = luaL_optinteger(L, 2, 1);
  const lua_Integer last = luaL_opt(L, luaL_checkinteger, 3, luaL_len(L, 1));
  const auto span = static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first);
  if (first <= last && span >= runOf(L).maxElements()) {
    return luaL_error(L, "too many results to unpack");
  }
  return callLibrary(L);
}

// string.find(s, needle [, init]): plain text only (a Lua pattern can take exponential time
// inside one call), the fourth argument ignored.
int plainFind(lua_State* L) {
  std::size_t n = 0;
  std::size_t m = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  const char* needle = luaL_checklstring(L, 2, &m);
  lua_Integer init = luaL_optinteger(L, 3, 1);
  if (init < 0) init = std::max<lua_Integer>(static_cast<lua_Integer>(n) + init + 1, 1);
  if (init == 0) init = 1;
  if (init > static_cast<lua_Integer>(n) + 1) {
    lua_pushnil(L);
    return 1;
  }
  const auto from = static_cast<std::size_t>(init - 1);
  const std::size_t at =
      findPlain(std::string_view(s + from, n - from), std::string_view(needle, m));
  if (at == std::string_view::npos) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(from) + static_cast<lua_Integer>(at) + 1);
  lua_pushinteger(L, static_cast<lua_Integer>(from) + static_cast<lua_Integer>(at) +
                         static_cast<lua_Integer>(m));
  return 2;
}

// Replaces field `name` of the table on top of the stack by `bounded`, which calls the
// library's own function.
void bound(lua_State* L, const char* name, lua_CFunction bounded) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, bounded, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

void boundStringLibrary(lua_State* L) {
  bound(L, "rep", boundedRep);
  // unpack reads values out of a text the run has (its results at most one an option, each
  // a part of that text); packsize only counts.
  bound(L, "pack", boundedPack);
  for (const char* name : {"lower", "upper", "reverse"}) bound(L, name, sizedByText);
  bound(L, "char", sizedByArguments);
  bound(L, "format", sizedFormat);
  lua_pushcfunction(L, plainFind);
  lua_setfield(L, -2, "find");
}

void boundTableLibrary(lua_State* L) {
  bound(L, "concat", boundedConcat);
  bound(L, "insert", boundedInsert);
  bound(L, "move", boundedMove);
  bound(L, "remove", boundedRemove);
  bound(L, "sort", boundedSort);
  bound(L, "unpack", boundedUnpack);
}

std::size_t findPlain(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  // glibc's memmem is linear in both lengths (a two-way search for long needles) and needs no
  // working memory.
  const void* at = ::memmem(hay.data(), hay.size(), needle.data(), needle.size());
  return at == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - hay.data());
}

}  // namespace fn::tags::detail
