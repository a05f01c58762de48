// Host values inside the interpreter: the Boxed userdata a script holds (a tag of the tree, a
// decimal, money, a time, ...), how it is pushed and checked, its fields and methods, its text
// and its finalizer. See script_host.h.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "fn/tags/sandbox.h"
#include "fn/tags/script_host.h"
#include "fn/tags/tags.h"
#include "kxtypes/datetime/datetime.h"
#include "platform/decimal.h"
#include "platform/printf.h"

namespace fn::tags::detail {

namespace {

using kxtypes::fixed::DiscountMarkupRate;
using kxtypes::fixed::Money;
using kxtypes::fixed::Quantity;
using platform::Decimal;

}  // namespace

void destroyBox(HostValue* host) { delete static_cast<Box*>(host); }

namespace {

// The box a host value's block names; null when its record is gone.
Box* boxOf(lua_State* L, const std::uint64_t* id) {
  HostValue* host = id != nullptr && *id != 0 ? findHost(L, *id) : nullptr;
  return static_cast<Box*>(host);
}

}  // namespace

Boxed* toBox(lua_State* L, int idx) {
  Box* box = boxOf(L, static_cast<std::uint64_t*>(luaL_testudata(L, idx, kBoxMeta)));
  return box != nullptr ? &box->value : nullptr;
}

Boxed& checkBox(lua_State* L, int idx) {
  Box* box = boxOf(L, static_cast<std::uint64_t*>(luaL_checkudata(L, idx, kBoxMeta)));
  if (box == nullptr) luaL_argerror(L, idx, "host value is gone");
  return box->value;
}

void pushText(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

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

namespace {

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

}  // namespace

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

namespace {

int boxGc(lua_State* L) {
  if (auto* id = static_cast<std::uint64_t*>(luaL_testudata(L, 1, kBoxMeta))) {
    releaseHost(L, *id);
    *id = 0;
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
      lua_pushinteger(L, t.TagID());
    } else if (key == "Value") {
      pushValue(L, t.Value);
    } else if (key == "Name") {
      pushText(L, t.Name());
    } else if (key == "TagType") {
      pushText(L, t.Entry().TagType);
    } else if (key == "Title") {
      pushText(L, t.Entry().Title);
    } else if (key == "Format") {
      pushText(L, t.Entry().Format);
    } else if (key == "ScriptName") {
      pushText(L, t.Entry().ScriptName);
    } else if (key == "Length") {
      lua_pushinteger(L, t.Entry().Length);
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

}  // namespace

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

}  // namespace fn::tags::detail
