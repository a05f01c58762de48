// The tag scripts: small Lua 5.4 programs named by dictionary entries that compute a tag's
// value text ("ank"), its title argument ("title_ank") or a check ("check_ank").
//
// Each run gets fresh globals that are the run's environment (see prepare): the tag, its
// relatives and its value, the registration parameters, the printer width, helper functions
// and constants. The script's last value is its result. The runs of a session (ScriptSession)
// share a sandboxed interpreter for each level of runs inside runs, with the scripts compiled
// into it once; outside a session a run opens one of its own.
//
// A script is outside input to the register as far as safety goes: it runs in the sandbox of
// sandbox.h (an allow-list of library functions, one memory budget, an instruction bound and a
// deadline, no metatables of its own). A script that passes a bound fails its own tag with an
// error text; the register goes on.
//
// Lua reports errors by a long jump through the host's functions. So that a jump skips no
// destructor that owns anything, the host functions below hold only views, numbers and
// pointers while they call into Lua: a host value is built inside the block the interpreter
// has already made for it, a text is handed over through the run (pushHostText), and what a
// helper builds on the way is gone before it calls into Lua again.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <lua.hpp>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "fn/tags/sandbox.h"
#include "fn/tags/tags.h"
#include "kxtypes/datetime/datetime.h"
#include "kxtypes/tables/tables.h"
#include "platform/decimal.h"
#include "platform/log.h"
#include "platform/printf.h"
#include "platform/utf8.h"
#include "printer/printer.h"

namespace fn::tags {

namespace detail {

ScriptLimits& scriptLimits() {
  static ScriptLimits limits;
  return limits;
}

// The sandboxes of a session: one for each level of runs inside runs (a script that renders a
// tag runs that tag's scripts one level deeper while its own run goes on).
class ScriptStates {
 public:
  Sandbox& Enter() {
    if (depth_ == levels_.size()) levels_.push_back(std::make_unique<Sandbox>());
    return *levels_[depth_++];
  }
  void Leave() { --depth_; }

 private:
  std::vector<std::unique_ptr<Sandbox>> levels_;
  std::size_t depth_ = 0;
};

}  // namespace detail

namespace {

// The session open on this thread, if any.
detail::ScriptStates*& openStates() {
  thread_local detail::ScriptStates* open = nullptr;
  return open;
}

namespace log = platform::log;
using kxtypes::fixed::DiscountMarkupRate;
using kxtypes::fixed::Money;
using kxtypes::fixed::Quantity;
using platform::Decimal;

// The success result of a check script.
constexpr lua_Integer kNoError = 3735928559;

// A host value a script holds: a tag of the tree, or one of the value types a tag carries or a
// helper returns. Scripts read their fields and call their methods (":String()", ...).
using Boxed =
    std::variant<TagPtr, Decimal, Money, Quantity, DiscountMarkupRate, TimePoint,
                 kxtypes::datetime::DateTime, kxtypes::datetime::Date, kxtypes::datetime::Time>;

// --- Host values inside the interpreter -------------------------------------------------------

constexpr const char* kBoxMeta = "kx.value";

// What the host holds for a host value beside its block inside the interpreter (the digits of
// a decimal, a tag's shared count): an estimate, held against the run's budget.
constexpr std::size_t kBoxHostBytes = 64;

// The block of a host value inside the interpreter: its link to the run, the value, built in
// place, and whether it is there. The value is destroyed once, by the finalizer or at the end
// of the run, whichever comes first; a script cannot reach the metatable, so it can neither
// call the finalizer nor give the block another type.
struct Box {
  detail::HostValue host;
  bool live;
  alignas(Boxed) unsigned char bytes[sizeof(Boxed)];

  Boxed& value() { return *std::launder(reinterpret_cast<Boxed*>(bytes)); }
  void destroy() {
    if (!live) return;
    live = false;
    value().~Boxed();
  }
};
// The interpreter aligns its blocks for its numbers and pointers: 8 bytes, on the board too.
static_assert(alignof(Box) <= 8);
// The run's link is the block's first member, so that the run finds the block from it.
static_assert(std::is_standard_layout_v<Box> && offsetof(Box, host) == 0);

void destroyBox(detail::HostValue& host) { reinterpret_cast<Box&>(host).destroy(); }

Boxed* toBox(lua_State* L, int idx) {
  auto* box = static_cast<Box*>(luaL_testudata(L, idx, kBoxMeta));
  return box != nullptr && box->live ? &box->value() : nullptr;
}

Boxed& checkBox(lua_State* L, int idx) {
  auto* box = static_cast<Box*>(luaL_checkudata(L, idx, kBoxMeta));
  if (!box->live) luaL_argerror(L, idx, "host value is gone");
  return box->value();
}

// Pushes a new host value, made by `make` once its block exists: when the interpreter cannot
// make the block, nothing has been built on the host side yet. `make` must not call into Lua.
template <class Make>
void pushBox(lua_State* L, Make&& make) {
  auto* box = static_cast<Box*>(lua_newuserdatauv(L, sizeof(Box), 0));
  new (&box->host) detail::HostValue();
  box->live = false;
  luaL_setmetatable(L, kBoxMeta);
  detail::holdHost(L, box->host, kBoxHostBytes, destroyBox);
  new (box->bytes) Boxed(make());
  box->live = true;
}

void pushText(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

using detail::pushHostText;

void pushTag(lua_State* L, const TagPtr& tag) {
  if (tag) {
    pushBox(L, [&] { return Boxed(tag); });
  } else {
    lua_pushnil(L);
  }
}

// A tag's value as scripts see it: numbers as integers, texts and byte lists as strings, a
// container's children as a sequence of tags, the other types as host values.
void pushValue(lua_State* L, const TagValue& value) {
  std::visit(
      [L](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          lua_pushnil(L);
        } else if constexpr (std::is_integral_v<V>) {
          lua_pushinteger(L, static_cast<lua_Integer>(v));
        } else if constexpr (std::is_same_v<V, std::string>) {
          pushText(L, v);
        } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
          lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
        } else if constexpr (std::is_same_v<V, TagList>) {
          lua_createtable(L, static_cast<int>(v.size()), 0);
          lua_Integer i = 0;
          for (const TagPtr& child : v) {
            pushTag(L, child);
            lua_rawseti(L, -2, ++i);
          }
        } else if constexpr (std::is_same_v<V, platform::Error>) {
          pushText(L, v.Message());
        } else {
          pushBox(L, [&] { return Boxed(v); });
        }
      },
      value);
}

std::string boxText(const Boxed& b) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, TagPtr>) {
          return v ? ValueText(v->Value) : "<nil>";
        } else if constexpr (std::is_same_v<V, TimePoint>) {
          return ValueText(TagValue(v));
        } else {
          return v.String();
        }
      },
      b);
}

// Go's name of the kind of a host value, as "%T" prints it.
std::string_view boxKind(const Boxed& b) {
  static constexpr std::string_view names[] = {"*tags.Tag",
                                               "decimal.Decimal",
                                               "kxtypes.Money",
                                               "kxtypes.Quantity",
                                               "kxtypes.DiscountMarkupRate",
                                               "time.Time",
                                               "datetime.DateTime",
                                               "datetime.Date",
                                               "datetime.Time"};
  return names[b.index()];
}

// A script value in Go's default text form ("%v").
std::string valueText(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return "<nil>";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, idx) != 0 ? "true" : "false";
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx) != 0) return std::to_string(lua_tointeger(L, idx));
      return platform::Sprintf("%v", {static_cast<double>(lua_tonumber(L, idx))});
    case LUA_TSTRING: {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return std::string(s, n);
    }
    case LUA_TUSERDATA:
      if (const Boxed* b = toBox(L, idx)) return boxText(*b);
      break;
    default:
      break;
  }
  return luaL_typename(L, idx);
}

// Go's name of the kind of a script value, as "%T" prints it.
std::string valueKind(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return "<nil>";
    case LUA_TBOOLEAN:
      return "bool";
    case LUA_TNUMBER:
      return lua_isinteger(L, idx) != 0 ? "int64" : "float64";
    case LUA_TSTRING:
      return "string";
    case LUA_TUSERDATA:
      if (const Boxed* b = toBox(L, idx)) return std::string(boxKind(*b));
      break;
    default:
      break;
  }
  return luaL_typename(L, idx);
}

// A view of a string argument; it stays valid while the argument is on the stack.
std::string_view checkText(lua_State* L, int idx) {
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, idx, &n);
  return {s, n};
}

int boxGc(lua_State* L) {
  auto* box = static_cast<Box*>(luaL_testudata(L, 1, kBoxMeta));
  if (box != nullptr) {
    box->destroy();
    detail::releaseHost(L, box->host);
  }
  return 0;
}

int boxToString(lua_State* L) {
  pushHostText(L, boxText(checkBox(L, 1)));
  return 1;
}

int methodString(lua_State* L) { return boxToString(L); }

int methodDecimal(lua_State* L) {
  const Boxed& b = checkBox(L, 1);
  if (const auto* m = std::get_if<Money>(&b)) {
    pushBox(L, [m] { return Boxed(m->Decimal()); });
  } else if (const auto* q = std::get_if<Quantity>(&b)) {
    pushBox(L, [q] { return Boxed(q->Decimal()); });
  } else if (const auto* r = std::get_if<DiscountMarkupRate>(&b)) {
    pushBox(L, [r] { return Boxed(r->Decimal()); });
  } else if (std::holds_alternative<Decimal>(b)) {
    pushBox(L, [&b] { return b; });
  } else {
    return luaL_error(L, "%s has no method Decimal", boxKind(b).data());
  }
  return 1;
}

int methodUnix(lua_State* L) {
  const Boxed& b = checkBox(L, 1);
  const auto* t = std::get_if<TimePoint>(&b);
  if (t == nullptr) return luaL_error(L, "%s has no method Unix", boxKind(b).data());
  lua_pushinteger(L, static_cast<lua_Integer>(
                         std::chrono::floor<std::chrono::seconds>(t->time_since_epoch()).count()));
  return 1;
}

// Fields and methods of host values: a tag's TagID, Name, TagType, Title, Format, ScriptName,
// Length and Value; String() of every value; Decimal() of the fixed-point types; Unix() of a
// time; Date and Time of a DateTime.
int boxIndex(lua_State* L) {
  const Boxed& b = checkBox(L, 1);
  const std::string_view key = checkText(L, 2);
  if (key == "String") {
    lua_pushcfunction(L, methodString);
    return 1;
  }
  if (const auto* tag = std::get_if<TagPtr>(&b); tag != nullptr && *tag) {
    const Tag& t = **tag;
    if (key == "TagID") {
      lua_pushinteger(L, t.TagID);
    } else if (key == "Value") {
      pushValue(L, t.Value);
    } else if (key == "Name") {
      pushText(L, t.Name);
    } else if (key == "TagType") {
      pushText(L, t.TagType);
    } else if (key == "Title") {
      pushText(L, t.Title);
    } else if (key == "Format") {
      pushText(L, t.Format);
    } else if (key == "ScriptName") {
      pushText(L, t.ScriptName);
    } else if (key == "Length") {
      lua_pushinteger(L, t.Length);
    } else {
      return luaL_error(L, "no member named '%s' for *tags.Tag", key.data());
    }
    return 1;
  }
  if (key == "Decimal" &&
      (std::holds_alternative<Money>(b) || std::holds_alternative<Quantity>(b) ||
       std::holds_alternative<DiscountMarkupRate>(b) || std::holds_alternative<Decimal>(b))) {
    lua_pushcfunction(L, methodDecimal);
    return 1;
  }
  if (key == "Unix" && std::holds_alternative<TimePoint>(b)) {
    lua_pushcfunction(L, methodUnix);
    return 1;
  }
  if (const auto* dt = std::get_if<kxtypes::datetime::DateTime>(&b)) {
    if (key == "Date") {
      pushBox(L, [dt] { return Boxed(dt->Date); });
      return 1;
    }
    if (key == "Time") {
      pushBox(L, [dt] { return Boxed(dt->Time); });
      return 1;
    }
  }
  return luaL_error(L, "no member named '%s' for %s", key.data(), boxKind(b).data());
}

const Decimal& checkDecimal(lua_State* L, int idx) {
  Boxed& b = checkBox(L, idx);
  const auto* d = std::get_if<Decimal>(&b);
  if (d == nullptr) luaL_argerror(L, idx, "decimal expected");
  return *d;
}

TimePoint checkTime(lua_State* L, int idx) {
  Boxed& b = checkBox(L, idx);
  const auto* t = std::get_if<TimePoint>(&b);
  if (t == nullptr) luaL_argerror(L, idx, "time expected");
  return *t;
}

// --- Helper functions of the environment ------------------------------------------------------

int fnLength(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(platform::utf8::Count(checkText(L, 1))));
  return 1;
}

int fnNewMoneyFromDecimal(lua_State* L) {
  const Decimal& d = checkDecimal(L, 1);
  pushBox(L, [&d] { return Boxed(kxtypes::fixed::NewMoneyFromDecimal(d)); });
  return 1;
}

// The tag times carry the calendar fields they were read with, labelled UTC.
int fnNewDateTimeFromTime(lua_State* L) {
  const TimePoint t = checkTime(L, 1);
  pushBox(
      L, [t] { return Boxed(kxtypes::datetime::NewDateTimeFromTime(t, std::chrono::seconds{0})); });
  return 1;
}

int fnToTagID(lua_State* L) {
  lua_pushinteger(L, static_cast<std::int32_t>(luaL_checkinteger(L, 1)));
  return 1;
}

std::uint64_t bytesToNumber(lua_State* L, std::size_t count, bool bigEndian) {
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  if (n < count) {
    luaL_error(L, "need %d bytes, got %d", static_cast<int>(count), static_cast<int>(n));
  }
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(s[bigEndian ? i : count - 1 - i]);
    out = out << 8 | byte;
  }
  return out;
}

int fnBEToUint32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(bytesToNumber(L, 4, true)));
  return 1;
}

int fnLEToUint32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(bytesToNumber(L, 4, false)));
  return 1;
}

// A number above the signed 64-bit range reads as negative, as Lua integers wrap.
int fnLEToUint64(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(bytesToNumber(L, 8, false)));
  return 1;
}

platform::PrintfArg printfArg(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      return platform::PrintfArg(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx) != 0)
        return platform::PrintfArg(std::int64_t{lua_tointeger(L, idx)});
      return platform::PrintfArg(static_cast<double>(lua_tonumber(L, idx)));
    default:
      return platform::PrintfArg(valueText(L, idx));
  }
}

// The bytes the default text of the script value at `idx` takes.
std::size_t textBytes(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) return lua_rawlen(L, idx);
  return valueText(L, idx).size();
}

// Fails with "not enough memory" unless `bytes` more fit the run's budget.
void reserveHost(lua_State* L, std::uint64_t bytes) {
  detail::reserveHost(L, static_cast<std::size_t>(std::min<std::uint64_t>(
                             bytes, std::numeric_limits<std::size_t>::max())));
}

// The line goes to the log only at debug level; its size is paid for before it is built.
int fnLog(lua_State* L) {
  if (log::GetLevel() < log::Level::Debug) return 0;
  const int top = lua_gettop(L);
  std::uint64_t need = 0;
  for (int i = 1; i <= top; ++i) need += textBytes(L, i) + 1;
  reserveHost(L, need);
  {
    std::string line;
    for (int i = 1; i <= top; ++i) {
      if (i > 1) line += ' ';
      line += valueText(L, i);
    }
    log::Debug(line);
  }
  return 0;
}

// At most the bytes Sprintf writes for `format` with arguments whose texts take `argBytes`
// bytes together and `largest` at most: each verb (there are no more than the format's "%")
// writes one argument, quoted or in hexadecimal (at most 4 bytes a byte), padded to a width or
// precision no larger than the format's largest number (or 1,000,001 from an argument); the
// texts of mistakes name each argument once more.
std::uint64_t sprintfBound(std::string_view format, std::uint64_t argBytes, std::uint64_t largest,
                           int args) {
  std::uint64_t verbs = 0;
  std::uint64_t widest = 0;
  std::uint64_t number = 0;
  for (const char c : format) {
    if (c >= '0' && c <= '9') {
      number = std::min<std::uint64_t>(number * 10 + static_cast<unsigned>(c - '0'), 100'000'000);
      widest = std::max(widest, number);
      continue;
    }
    number = 0;
    if (c == '%') ++verbs;
    if (c == '*') widest = std::max<std::uint64_t>(widest, 1'000'001);
  }
  constexpr std::uint64_t kNumberBytes = 400;  // the longest number a verb writes
  return format.size() + verbs * (widest + 4 * largest + kNumberBytes) + 4 * argBytes +
         64 * static_cast<std::uint64_t>(args);
}

// Nothing here calls into Lua once the argument list exists (valueText does not).
int fnLogf(lua_State* L) {
  const std::string_view format = checkText(L, 1);
  if (log::GetLevel() < log::Level::Debug) return 0;
  const int top = lua_gettop(L);
  std::uint64_t argBytes = 0;
  std::uint64_t largest = 0;
  for (int i = 2; i <= top; ++i) {
    const std::uint64_t n = textBytes(L, i);
    argBytes += n;
    largest = std::max(largest, n);
  }
  reserveHost(L, argBytes + sprintfBound(format, argBytes, largest, top - 1));
  {
    std::vector<platform::PrintfArg> args;
    for (int i = 2; i <= top; ++i) args.push_back(printfArg(L, i));
    log::Debug(platform::Sprintf(format, args));
  }
  return 0;
}

int fnDecEQ(lua_State* L) {
  lua_pushboolean(L, checkDecimal(L, 1) == checkDecimal(L, 2) ? 1 : 0);
  return 1;
}

// A fresh copy of the tag, rendered: the copy's own flags change, its children are shared
// with the original and are marked rendered.
int fnRender(lua_State* L) {
  Boxed& b = checkBox(L, 1);
  const auto* tag = std::get_if<TagPtr>(&b);
  if (tag == nullptr || !*tag) return luaL_argerror(L, 1, "tag expected");
  std::string text;
  {
    // The copy is gone before the text goes to the interpreter, which may fail to take it.
    const TagPtr copy = std::make_shared<Tag>(**tag);
    text = copy->Render();
  }
  pushHostText(L, std::move(text));
  return 1;
}

int fnGetTableValue(lua_State* L) {
  const auto table = static_cast<std::int32_t>(luaL_checkinteger(L, 1));
  const auto row = static_cast<std::int32_t>(luaL_checkinteger(L, 2));
  const auto field = static_cast<std::int32_t>(luaL_checkinteger(L, 3));
  std::string text;
  if (const TablesReader& tables = Tables()) {
    if (auto value = tables->GetString(kxtypes::tables::MakeTableAddr(table, row, field))) {
      text = std::move(*value);
    }
  }
  pushHostText(L, std::move(text));
  return 1;
}

int fnByte(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) & 0xFF);
  return 1;
}

// BitMask(value, delimiter, text of bit 0, text of bit 1, ...) for a tag of `Bits` bits. Texts
// beyond the tag's bits never print; the copies of the others and the result are paid for
// before they are made.
template <class Bits>
int fnBitMask(lua_State* L) {
  const auto value = static_cast<Bits>(luaL_checkinteger(L, 1));
  const std::string_view delimiter = checkText(L, 2);
  const int top = lua_gettop(L);
  for (int i = 3; i <= top; ++i) checkText(L, i);
  const int last = std::min(top, 2 + static_cast<int>(sizeof(Bits) * 8));
  std::uint64_t texts = 0;
  for (int i = 3; i <= last; ++i) texts += lua_rawlen(L, i) + delimiter.size();
  reserveHost(L, 3 * texts);  // the copies, the result and its trimmed copy
  std::string text;
  {
    std::vector<std::string> values;
    for (int i = 3; i <= last; ++i) {
      std::size_t n = 0;
      const char* p = lua_tolstring(L, i, &n);  // already a string: converted by checkText
      values.emplace_back(p, n);
    }
    if constexpr (sizeof(Bits) == 1) {
      text = byteBitMask(value, delimiter, values);
    } else {
      text = uint32BitMask(value, delimiter, values);
    }
  }
  pushHostText(L, std::move(text));
  return 1;
}

// The registry's table of the names the environment defines as nil ("top" of a root).
constexpr const char* kNilNames = "kx.nilnames";

// Sets global `name` to the value on top of the stack; a nil is remembered as defined.
void setGlobal(lua_State* L, const char* name) {
  if (lua_isnil(L, -1)) {
    lua_getfield(L, LUA_REGISTRYINDEX, kNilNames);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
  }
  lua_setglobal(L, name);
}

// Reading a name the environment does not define fails the script, so that a misspelt name
// is reported instead of silently read as nil.
int undefinedName(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kNilNames);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, -2) != LUA_TNIL) {
    lua_pushnil(L);
    return 1;
  }
  const char* name = lua_tostring(L, 2);
  return luaL_error(L, "undefined symbol '%s'", name != nullptr ? name : "?");
}

void setInteger(lua_State* L, const char* name, lua_Integer v) {
  lua_pushinteger(L, v);
  setGlobal(L, name);
}

void setBool(lua_State* L, const char* name, bool v) {
  lua_pushboolean(L, v ? 1 : 0);
  setGlobal(L, name);
}

void setFunction(lua_State* L, const char* name, lua_CFunction f) {
  lua_pushcfunction(L, f);
  setGlobal(L, name);
}

// A tag reached through a weak link: nil when it is gone or was never set.
void pushLinkedTag(lua_State* L, const std::weak_ptr<Tag>& link) {
  if (link.expired()) {
    lua_pushnil(L);
  } else {
    pushBox(L, [&link] { return Boxed(link.lock()); });
  }
}

void pushRegistrationParameters(lua_State* L, const kxtypes::regparm::RegistrationParameters& p) {
  lua_createtable(L, 0, 17);
  const auto text = [L](const char* name, std::string_view v) {
    pushText(L, v);
    lua_setfield(L, -2, name);
  };
  const auto number = [L](const char* name, lua_Integer v) {
    lua_pushinteger(L, v);
    lua_setfield(L, -2, name);
  };
  text("UserINN", p.UserINN.String());
  text("SerialNumber", p.SerialNumber);
  text("RegistrationNumber", p.RegistrationNumber);
  number("TaxMode", p.TaxMode.Byte());
  number("WorkMode", p.WorkMode.Byte());
  number("ExtWorkMode", p.ExtWorkMode.Byte());
  text("Name", p.Name);
  text("Address", p.Address);
  text("Person", p.Person);
  text("FDOINN", p.FDOINN.String());
  text("FNSerialNumber", p.FNSerialNumber);
  text("PersonINN", p.PersonINN.String());
  text("Place", p.Place);
  text("FDOName", p.FDOName);
  number("AgentModes", p.AgentModes.Byte());
  text("TerminalNumber", p.TerminalNumber);
  text("UserEmail", p.UserEmail);
}

// A global name built in place ("tag1177str", "qty_value"): no allocation is owned while Lua
// runs. Script names longer than the buffer are cut, and then simply never match.
// Written by hand: a run names up to ten globals for each child of a container.
class GlobalName {
 public:
  // "tag%04d" and the suffix.
  GlobalName(int number, const char* suffix) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    std::string_view d(digits, static_cast<std::size_t>(end - digits));
    append("tag");
    if (number < 0) {
      append("-");
      d.remove_prefix(1);
    }
    for (std::size_t width = d.size() + (number < 0 ? 1 : 0); width < 4; ++width) append("0");
    append(d);
    append(suffix);
  }
  // The script name, at most its first 100 bytes, and the suffix.
  GlobalName(const std::string& scriptName, const char* suffix) {
    append(std::string_view(scriptName.c_str()).substr(0, 100));
    append(suffix);
  }
  const char* c_str() const { return text_; }

 private:
  void append(std::string_view part) {
    const std::size_t n = std::min(part.size(), sizeof text_ - 1 - size_);
    std::memcpy(text_ + size_, part.data(), n);
    size_ += n;
    text_[size_] = '\0';
  }

  char text_[128] = "";
  std::size_t size_ = 0;
};

// The metatable of host values: their fields and methods, their text, their finalizer; locked,
// so that a script can neither read nor replace it. Made once in a state.
void registerBoxes(lua_State* L) {
  if (luaL_newmetatable(L, kBoxMeta) == 0) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcfunction(L, boxIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, boxToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, boxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

// What the environment holds the same for every run: the helper functions and constants, and
// the metatable of host values. Made once in a state, when its libraries are; each run's
// globals copy the functions and constants.
void addFixedGlobals(lua_State* L) {
  registerBoxes(L);
  setFunction(L, "Length", fnLength);
  setFunction(L, "NewMoneyFromDecimal", fnNewMoneyFromDecimal);
  setFunction(L, "NewDateTimeFromTime", fnNewDateTimeFromTime);
  setFunction(L, "ToTagID", fnToTagID);
  setFunction(L, "BEToUint32", fnBEToUint32);
  setFunction(L, "LEToUint32", fnLEToUint32);
  setFunction(L, "LEToUint64", fnLEToUint64);
  setFunction(L, "log", fnLog);
  setFunction(L, "logf", fnLogf);
  setFunction(L, "decEQ", fnDecEQ);
  setInteger(L, "noerror", kNoError);
  setFunction(L, "render", fnRender);
  setFunction(L, "GetTableValue", fnGetTableValue);
  setInteger(L, "NDSTable", 6);
  setInteger(L, "NDSValueField", 1);
  setInteger(L, "NDSNameField", 2);
  setInteger(L, "NDSTitleField", 3);
  setInteger(L, "NDS18Row", 1);
  setInteger(L, "NDS10Row", 2);
  setInteger(L, "NDS0Row", 3);
  setInteger(L, "NoNDSRow", 4);
  setInteger(L, "NDS18118Row", 5);
  setInteger(L, "NDS10110Row", 6);
  setFunction(L, "byte", fnByte);
}

// The environment of one run for `tag` (see tags.h): the fixed part above, then what is the
// run's own, in the order of its names; children of a container are rendered on the way.
void prepare(lua_State* L, const TagPtr& tag,
             const kxtypes::regparm::RegistrationParameters& params) {
  // Room for the names below: about twenty, one for each child a container may have and nine
  // more for each it has.
  constexpr std::size_t kRunNames = 24;
  std::size_t names = kRunNames;
  if (tag->TagType == "stlv") names += tag->TagIDs.size() + 9 * tag->Children().size();
  detail::openLibraries(L, static_cast<int>(std::min<std::size_t>(names, 1 << 16)),
                        addFixedGlobals);
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kNilNames);

  pushRegistrationParameters(L, params);
  setGlobal(L, "RegParams");
  setInteger(L, "width", printer::GetWidth());
  const unsigned workMode = params.WorkMode.Byte();
  setBool(L, "OfflineMode", (workMode & 2U) != 0);
  setBool(L, "AutomatMode", (workMode & 4U) != 0);
  setBool(L, "SecureMode", (workMode & 1U) != 0);
  setBool(L, "InternetMode", (workMode & 32U) != 0);
  setBool(L, "CheckMode", (workMode & 16U) == 0);

  constexpr std::pair<const char*, std::int64_t> decimals[] = {
      {"dec1", 1}, {"dec10", 10}, {"dec100", 100}, {"dec1000", 1000}};
  for (const auto& [name, n] : decimals) {
    pushBox(L, [n] { return Boxed(Decimal::FromInt(n)); });
    setGlobal(L, name);
  }

  pushBox(L, [&tag] { return Boxed(tag); });
  setGlobal(L, "tag");
  pushLinkedTag(L, tag->Top);
  setGlobal(L, "top");
  pushLinkedTag(L, tag->Parent);
  setGlobal(L, "parent");

  const std::string& type = tag->TagType;
  if (type == "byte" || type == "byte[]" || type == "string" || type == "uint32" ||
      type == "unixtime" || type == "stlv") {
    pushValue(L, tag->Value);
    setGlobal(L, "value");
  }
  if (type == "byte") setFunction(L, "BitMask", fnBitMask<std::uint8_t>);
  if (type == "uint32") setFunction(L, "BitMask", fnBitMask<std::uint32_t>);

  if (type == "stlv") {
    for (const tagDoc& entry : tag->TagIDs) {
      if (entry.TagID == 1084) continue;
      const TagPtr* found = nullptr;
      for (const TagPtr& c : tag->Children()) {
        if (c && c->TagID == entry.TagID) {
          found = &c;
          break;
        }
      }
      if (found == nullptr) {
        setBool(L, GlobalName(entry.TagID, "present").c_str(), false);
        continue;
      }
      const TagPtr& child = *found;
      if (!child->ScriptName.empty()) {
        const std::string& name = child->ScriptName;
        setBool(L, GlobalName(name, "_present").c_str(), true);
        pushBox(L, [&child] { return Boxed(child); });
        setGlobal(L, GlobalName(name, "").c_str());
        pushHostText(L, child->Render());
        setGlobal(L, GlobalName(name, "_str").c_str());
        pushValue(L, child->Value);
        setGlobal(L, GlobalName(name, "_value").c_str());
        pushText(L, child->Title);
        setGlobal(L, GlobalName(name, "_title").c_str());
      }
      setBool(L, GlobalName(entry.TagID, "present").c_str(), true);
      pushBox(L, [&child] { return Boxed(child); });
      setGlobal(L, GlobalName(entry.TagID, "").c_str());
      pushHostText(L, child->Render());
      setGlobal(L, GlobalName(entry.TagID, "str").c_str());
      pushValue(L, child->Value);
      setGlobal(L, GlobalName(entry.TagID, "value").c_str());
      pushText(L, child->Title);
      setGlobal(L, GlobalName(entry.TagID, "title").c_str());
    }
  }

  // Unknown names fail from here on; the metatable that says so is locked.
  lua_pushglobaltable(L);
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, undefinedName);
  lua_setfield(L, -2, "__index");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

// How a run failed: the interpreter's message split into its position (when it carries one)
// and the message proper.
struct Failure {
  std::string message;  // the whole message, position included
  std::string text;     // the message without the position
  std::optional<int> line;
  int column = 0;
};

// The column, counted in characters from 1, of the failure on `line` of `source`: where the
// undefined name stands for an undefined symbol, otherwise the line's first character that is
// not blank. Lua itself reports lines only.
int columnOf(std::string_view source, int line, std::string_view text) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) {
    start = source.find('\n', start);
    if (start == std::string_view::npos) return 1;
    ++start;
  }
  const auto end = source.find('\n', start);
  const std::string_view lineText =
      source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  std::size_t at = lineText.find_first_not_of(" \t");
  constexpr std::string_view kUndefined = "undefined symbol '";
  if (text.starts_with(kUndefined) && text.ends_with('\'')) {
    const std::string_view name =
        text.substr(kUndefined.size(), text.size() - kUndefined.size() - 1);
    for (auto pos = lineText.find(name); pos != std::string_view::npos;
         pos = lineText.find(name, pos + 1)) {
      const auto isNameChar = [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z');
      };
      const bool startsWord = pos == 0 || !isNameChar(lineText[pos - 1]);
      const bool endsWord =
          pos + name.size() >= lineText.size() || !isNameChar(lineText[pos + name.size()]);
      if (startsWord && endsWord) {
        at = pos;
        break;
      }
    }
  }
  if (at == std::string_view::npos) return 1;
  return static_cast<int>(platform::utf8::Count(lineText.substr(0, at))) + 1;
}

Failure failureOf(lua_State* L, std::string_view scriptFile, std::string_view source) {
  Failure f;
  f.message = valueText(L, -1);
  f.text = f.message;
  // "<file>:<line>: <message>"
  const std::string prefix = std::string(scriptFile) + ":";
  if (f.message.starts_with(prefix)) {
    std::size_t i = prefix.size();
    int line = 0;
    const std::size_t digits = i;
    while (i < f.message.size() && f.message[i] >= '0' && f.message[i] <= '9' && line < 10000000) {
      line = line * 10 + (f.message[i] - '0');
      ++i;
    }
    if (i > digits && f.message.compare(i, 2, ": ") == 0) {
      f.line = line;
      f.text = f.message.substr(i + 2);
      f.column = columnOf(source, line, f.text);
    }
  }
  return f;
}

// Compiled scripts by name and text: a script is parsed once per process; a state that has
// not run it yet loads its compiled form (with its line information), which costs a fraction
// of parsing. Only forms compiled here are ever loaded as binary chunks.
class CompiledScripts {
 public:
  std::optional<std::string> Find(const std::string& chunkName, std::string_view source) {
    std::lock_guard lock(mutex_);
    auto it = compiled_.find(chunkName);
    if (it == compiled_.end() || it->second.source != source) return std::nullopt;
    return it->second.binary;
  }
  void Keep(const std::string& chunkName, std::string_view source, std::string binary) {
    std::lock_guard lock(mutex_);
    compiled_.insert_or_assign(chunkName, Entry{std::string(source), std::move(binary)});
  }

 private:
  struct Entry {
    std::string source;
    std::string binary;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> compiled_;
};

CompiledScripts& compiledScripts() {
  static CompiledScripts scripts;
  return scripts;
}

int appendChunk(lua_State* /*L*/, const void* p, std::size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Loads the script as a function on the stack; false with the error on the stack otherwise.
// Nothing here raises a Lua error.
bool loadScript(lua_State* L, const std::string& chunkName, std::string_view source) {
  if (auto binary = compiledScripts().Find(chunkName, source)) {
    return luaL_loadbufferx(L, binary->data(), binary->size(), chunkName.c_str(), "b") == LUA_OK;
  }
  if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
    return false;
  }
  std::string binary;
  if (lua_dump(L, appendChunk, &binary, /*strip=*/0) == 0) {
    compiledScripts().Keep(chunkName, source, std::move(binary));
  }
  return true;
}

// The registry's table of the scripts a state has loaded: by chunk name, the pair {function,
// text}. A script is loaded into a state once; each run gives the function the run's globals.
constexpr const char* kLoaded = "kx.scripts";

struct ScriptRequest {
  const std::string* chunkName;
  std::string_view source;
};

// Pushes the function of the script a ScriptRequest (argument 1) names, its environment the
// run's globals; fails with the interpreter's error when the text does not compile.
int pushScript(lua_State* L) {
  const auto& request = *static_cast<const ScriptRequest*>(lua_touserdata(L, 1));
  const char* name = request.chunkName->c_str();
  if (lua_getfield(L, LUA_REGISTRYINDEX, kLoaded) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kLoaded);
  }
  const int loaded = lua_gettop(L);
  bool found = false;
  if (lua_getfield(L, loaded, name) == LUA_TTABLE) {
    lua_rawgeti(L, -1, 2);
    std::size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    if (text != nullptr && std::string_view(text, n) == request.source) {
      lua_rawgeti(L, -2, 1);
      found = true;
    }
  }
  if (!found) {
    lua_settop(L, loaded);
    if (!loadScript(L, *request.chunkName, request.source)) return lua_error(L);
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushlstring(L, request.source.data(), request.source.size());
    lua_rawseti(L, -2, 2);
    lua_setfield(L, loaded, name);
  }
  lua_pushglobaltable(L);
  lua_setupvalue(L, -2, 1);  // _ENV, a main chunk's only upvalue
  return 1;
}

// How a run failed when no interpreter could be made for it.
constexpr std::string_view kNoInterpreter = "the script interpreter could not start";

// The sandbox of one run, at the level of runs inside runs it takes place at, in the session
// open on this thread.
class Level {
 public:
  Level() : states_(*openStates()), sandbox_(states_.Enter()) {}
  ~Level() { states_.Leave(); }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  detail::Sandbox& sandbox() { return sandbox_; }

 private:
  detail::ScriptStates& states_;
  detail::Sandbox& sandbox_;
};

// Runs `source` (the text of `scriptFile`) for `tag` in a session's sandbox; on success calls
// `onResult` with the script's last value on top of the stack, before the run ends, and gives
// none, otherwise the failure.
// A run that passed a bound fails with the bound's text, whatever the interpreter said on the
// way out (past the deadline even the text of the error may not find the memory it needs).
template <class OnResult>
std::optional<Failure> run(const TagPtr& tag, std::string_view scriptFile, std::string_view source,
                           OnResult&& onResult) {
  Level level;
  detail::Sandbox& sandbox = level.sandbox();
  // The run ends however this function is left; as a failure unless it says otherwise.
  struct Ending {
    detail::Sandbox& sandbox;
    bool failed = true;
    ~Ending() { sandbox.End(failed); }
  } ending{sandbox};
  lua_State* L = sandbox.Begin(detail::scriptLimits());
  if (L == nullptr) {
    const std::string text(kNoInterpreter);
    return Failure{text, text, std::nullopt, 0};
  }
  const auto failed = [&]() -> std::optional<Failure> {
    if (auto stopped = sandbox.Stopped()) return Failure{*stopped, *stopped, std::nullopt, 0};
    return failureOf(L, scriptFile, source);
  };
  struct Input {
    const TagPtr* tag;
    kxtypes::regparm::RegistrationParameters params;
  } input{&tag, {}};
  if (const StateAccessor& state = State()) input.params = state->GetRegistrationParameters(0);
  const std::string chunkName = "=" + std::string(scriptFile);
  const ScriptRequest request{&chunkName, source};
  auto outcome = [&]() -> std::optional<Failure> {
    // prepare runs protected too: building the environment may exhaust the memory budget.
    lua_pushcfunction(L, [](lua_State* S) -> int {
      const auto* in = static_cast<const Input*>(lua_touserdata(S, 1));
      prepare(S, *in->tag, in->params);
      return 0;
    });
    lua_pushlightuserdata(L, &input);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) return failed();
    lua_pushcfunction(L, pushScript);
    lua_pushlightuserdata(L, const_cast<ScriptRequest*>(&request));
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) return failed();
    const int script = lua_gettop(L);
    lua_pushvalue(L, script);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) return failed();
    if (sandbox.Stopped()) return failed();
    onResult(L);
    // The function keeps no environment between runs.
    lua_pushnil(L);
    lua_setupvalue(L, script, 1);
    return std::nullopt;
  }();
  ending.failed = outcome.has_value();
  return outcome;
}

// A tag reference to `t`: the tree's own when it is held by one, else a copy.
TagPtr selfRef(Tag& t) {
  if (auto self = t.weak_from_this().lock()) return self;
  return std::make_shared<Tag>(t);
}

}  // namespace

ScriptSession::ScriptSession() {
  if (openStates() != nullptr) return;
  own_ = std::make_unique<detail::ScriptStates>();
  openStates() = own_.get();
}

ScriptSession::~ScriptSession() {
  if (own_) openStates() = nullptr;
}

std::string Tag::Ank() {
  const ScriptSession session;
  std::string text;
  if (auto failure = run(selfRef(*this), AnkFile, ankScript,
                         [&text](lua_State* L) { text = valueText(L, -1); })) {
    if (failure->line) {
      return platform::Sprintf(
          "Tag %d (%s) %s at line %d, column %d",
          {int{TagID}, AnkFile, failure->text, *failure->line, failure->column});
    }
    return platform::Sprintf("Tag %d (%s) %+v", {int{TagID}, AnkFile, failure->message});
  }
  return text;
}

std::string Tag::TitleAnk() {
  const ScriptSession session;
  std::string text;
  if (auto failure = run(selfRef(*this), TitleAnkFile, titleAnkScript,
                         [&text](lua_State* L) { text = valueText(L, -1); })) {
    return platform::Sprintf("Tag %d (%s) %+v", {int{TagID}, TitleAnkFile, failure->message});
  }
  return text;
}

platform::Status Tag::AnkCheck() {
  if (CheckAnkFile.empty()) return {};
  const ScriptSession session;
  platform::Status verdict;
  if (auto failure = run(selfRef(*this), CheckAnkFile, checkAnkScript, [&verdict](lua_State* L) {
        if (lua_isinteger(L, -1) != 0 && lua_tointeger(L, -1) == kNoError) return;
        verdict = platform::Fail(
            fmt::format("Bad error type value [{}]: {}", valueKind(L, -1), valueText(L, -1)));
      })) {
    return platform::Fail(std::move(failure->message));
  }
  return verdict;
}

}  // namespace fn::tags
