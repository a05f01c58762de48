// The environment of a tag script's run: the helper functions and constants every run has
// (addFixedGlobals, made once in a state), and the run's own globals (prepare): the tag, its
// relatives and its value, the registration parameters, the printer width and, for a
// container, its children by number and by script name. See script_host.h.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fn/tags/sandbox.h"
#include "fn/tags/script_host.h"
#include "fn/tags/tags.h"
#include "fn/tags/type_ops.h"
#include "kxtypes/datetime/datetime.h"
#include "kxtypes/tables/tables.h"
#include "platform/decimal.h"
#include "platform/endian.h"
#include "platform/log.h"
#include "platform/printf.h"
#include "platform/utf8.h"

namespace fn::tags::detail {

namespace {

namespace log = platform::log;
using platform::Decimal;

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

// The number `T` in the first bytes of the string argument, lowest byte first unless
// `bigEndian`; extra bytes are ignored.
template <class T>
T bytesToNumber(lua_State* L, bool bigEndian) {
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  if (n < sizeof(T)) {
    luaL_error(L, "need %d bytes, got %d", static_cast<int>(sizeof(T)), static_cast<int>(n));
  }
  const T v = platform::LoadLE<T>({reinterpret_cast<const std::uint8_t*>(s), sizeof(T)});
  return bigEndian ? std::byteswap(v) : v;
}

int fnBEToUint32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(bytesToNumber<std::uint32_t>(L, true)));
  return 1;
}

int fnLEToUint32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(bytesToNumber<std::uint32_t>(L, false)));
  return 1;
}

// A number above the signed 64-bit range reads as negative, as Lua integers wrap.
int fnLEToUint64(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(bytesToNumber<std::uint64_t>(L, false)));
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
    text = detail::RenderAsCopy(**tag);
  }
  pushHostText(L, std::move(text));
  return 1;
}

int fnGetTableValue(lua_State* L) {
  const auto table = static_cast<std::int32_t>(luaL_checkinteger(L, 1));
  const auto row = static_cast<std::int32_t>(luaL_checkinteger(L, 2));
  const auto field = static_cast<std::int32_t>(luaL_checkinteger(L, 3));
  std::string text;
  if (const TablesReader& tables = Inputs().tables) {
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
    // The name ends at its first NUL, as a C string does.
    // NOLINTNEXTLINE(readability-redundant-string-cstr)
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

// The globals' suffixes for a child: whether it is present, the child itself, its rendered
// text, its value and its title.
struct ChildSuffixes {
  const char* present;
  const char* self;
  const char* text;
  const char* value;
  const char* title;
};

// Publishes a present child under the names `key` (its number or its script name) and the
// suffixes give.
template <class Key>
void publishChild(lua_State* L, const TagPtr& child, const Key& key, const ChildSuffixes& names) {
  setBool(L, GlobalName(key, names.present).c_str(), true);
  pushBox(L, [&child] { return Boxed(child); });
  setGlobal(L, GlobalName(key, names.self).c_str());
  pushHostText(L, child->Render());
  setGlobal(L, GlobalName(key, names.text).c_str());
  pushValue(L, child->Value);
  setGlobal(L, GlobalName(key, names.value).c_str());
  pushText(L, child->Entry().Title);
  setGlobal(L, GlobalName(key, names.title).c_str());
}

}  // namespace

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
             const kxtypes::regparm::RegistrationParameters& params, int width) {
  // Room for the names below: about twenty, one for each child a container may have and nine
  // more for each it has.
  constexpr std::size_t kRunNames = 24;
  std::size_t names = kRunNames;
  if (tag->Type() == Type::STLV) names += tag->Entry().TagIDs.size() + 9 * tag->Children().size();
  detail::openLibraries(L, static_cast<int>(std::min<std::size_t>(names, 1 << 16)),
                        addFixedGlobals);
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kNilNames);

  pushRegistrationParameters(L, params);
  setGlobal(L, "RegParams");
  setInteger(L, "width", width);
  const auto& workMode = params.WorkMode;
  setBool(L, "OfflineMode", workMode.IsOffline());
  setBool(L, "AutomatMode", workMode.IsAutomat());
  setBool(L, "SecureMode", workMode.IsSecure());
  setBool(L, "InternetMode", workMode.IsInternet());
  setBool(L, "CheckMode", workMode.IsCheck());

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

  const detail::ScriptView view = detail::Ops(tag->Type()).script;
  if (view != detail::ScriptView::None) {
    pushValue(L, tag->Value);
    setGlobal(L, "value");
  }
  if (view == detail::ScriptView::ValueByteBits) {
    setFunction(L, "BitMask", fnBitMask<std::uint8_t>);
  }
  if (view == detail::ScriptView::ValueUint32Bits) {
    setFunction(L, "BitMask", fnBitMask<std::uint32_t>);
  }

  if (tag->Type() == Type::STLV) {
    for (const tagDoc& entry : tag->Entry().TagIDs) {
      if (entry.TagID == 1084) continue;
      const TagPtr* found = nullptr;
      for (const TagPtr& c : tag->Children()) {
        if (c && c->TagID() == entry.TagID) {
          found = &c;
          break;
        }
      }
      if (found == nullptr) {
        setBool(L, GlobalName(entry.TagID, "present").c_str(), false);
        continue;
      }
      const TagPtr& child = *found;
      if (!child->Entry().ScriptName.empty()) {
        publishChild(L, child, child->Entry().ScriptName,
                     {"_present", "", "_str", "_value", "_title"});
      }
      publishChild(L, child, int{entry.TagID}, {"present", "", "str", "value", "title"});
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

}  // namespace fn::tags::detail
