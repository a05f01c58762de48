// The tag scripts shipped with the v1_05 dictionary: the directory holds exactly the expected
// files, each is Lua 5.4 source text that compiles, and the scripts that need no host records
// give the expected texts when run in a small environment built here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every script a dictionary entry may name, plus the two that no entry names.
const std::vector<std::string> kScriptNames = {
    "1008.ank",
    "1008_title.ank",
    "1021_check.ank",
    "1042_title.ank",
    "1057_title.ank",
    "1098_date.ank",
    "1101.ank",
    "1101_check.ank",
    "1102_title.ank",
    "1103_title.ank",
    "1104_title.ank",
    "1105_title.ank",
    "1106_title.ank",
    "1107_title.ank",
    "1118_title.ank",
    "1162.ank",
    "1173.ank",
    "1174.ank",
    "1189.ank",
    "1190.ank",
    "1199.ank",
    "1203_check.ank",
    "1205.ank",
    "1206.ank",
    "1209.ank",
    "1212.ank",
    "1214.ank",
    "1222.ank",
    "date.ank",
    "date_time.ank",
    "discount_markup.ank",
    "document_title_type.ank",
    "fiscal_sign.ank",
    "good.ank",
    "taxes.ank",
};

// The build supplies this path. A relative one would be resolved against the working directory of
// the test process.
const fs::path kScriptsDir{KX_TAG_SCRIPTS_DIR};

// Neither a missing nor an empty file raises an error here; both give an empty text. In runScript
// such a text compiles, returns nothing and shows up as "result of kind nil".
std::string readScript(const std::string& name) {
  std::ifstream in(kScriptsDir / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using LuaState = std::unique_ptr<lua_State, decltype(&lua_close)>;

// Each call gives an independent interpreter, so globals or library changes made by one script
// cannot reach the next. The full library set is opened; strictIndex decides which part of it a
// script may reach.
LuaState newState() {
  LuaState L(luaL_newstate(), &lua_close);
  luaL_openlibs(L.get());
  return L;
}

// Loads a script as text only (no precompiled chunks), named after its file for messages.
int loadScript(lua_State* L, const std::string& name, const std::string& text) {
  // The leading '=' tells Lua to print the rest literally, which is why the probe test can expect
  // a message starting with probe:1:.
  const std::string chunkName = "=" + name;
  // Pushes exactly one value, the function or the error message. runScript relies on the function
  // being at the bottom of the stack.
  return luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
}

// A test name from a script's file name: "1008_title.ank" gives "s1008_title".
std::string scriptStem(const std::string& file) { return "s" + file.substr(0, file.find('.')); }

// Guards both directions: a listed script that was not shipped, and a shipped file that nobody
// added to kScriptNames and so to the compile test.
TEST(TagScriptsTest, DirectoryHoldsExactlyTheExpectedScripts) {
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(kScriptsDir)) {
    present.push_back(entry.path().filename().string());
  }
  // Both lists are sorted because std::set_difference walks them in step and gives wrong answers
  // on unsorted input.
  std::sort(present.begin(), present.end());
  std::vector<std::string> expected = kScriptNames;
  std::sort(expected.begin(), expected.end());

  std::vector<std::string> missing;
  std::set_difference(expected.begin(), expected.end(), present.begin(), present.end(),
                      std::back_inserter(missing));
  std::vector<std::string> unexpected;
  std::set_difference(present.begin(), present.end(), expected.begin(), expected.end(),
                      std::back_inserter(unexpected));
  // Both checks are EXPECT, so one run reports missing and unexpected files together, as after a
  // rename.
  EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
  EXPECT_TRUE(unexpected.empty()) << "unexpected: " << testing::PrintToString(unexpected);
}

// Instantiated over kScriptNames, so adding a name there adds its compile test.
class ScriptCompilesTest : public testing::TestWithParam<std::string> {};

TEST_P(ScriptCompilesTest, CompilesAsLuaText) {
  const std::string text = readScript(GetParam());
  // Without this check a missing script would pass, because Lua compiles an empty text without
  // complaint.
  ASSERT_FALSE(text.empty()) << GetParam() << " is empty or unreadable";
  LuaState L = newState();
  // Only compiles the chunk; nothing in it is executed, so names the script uses are not checked
  // here.
  const int status = loadScript(L.get(), GetParam(), text);
  EXPECT_EQ(status, LUA_OK) << lua_tostring(L.get(), -1);
}

INSTANTIATE_TEST_SUITE_P(AllScripts, ScriptCompilesTest, testing::ValuesIn(kScriptNames),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The suffix must be unique and made of letters, digits and
                           // underscores, so the dot and extension are dropped.
                           return scriptStem(info.param);
                         });

// --- Running the scripts that need no host records ---------------------------------------------

// The names the environment defines for every run (a name may hold nil, such as "top" for a
// root). A script that reads any other name, apart from the standard library and the names of a
// container's children, fails here.
const std::vector<std::string_view> kEnvironmentNames = {
    "Length",
    "RegParams",
    "width",
    "OfflineMode",
    "AutomatMode",
    "SecureMode",
    "InternetMode",
    "CheckMode",
    "NewMoneyFromDecimal",
    "NewDateTimeFromTime",
    "ToTagID",
    "BEToUint32",
    "LEToUint32",
    "LEToUint64",
    "log",
    "logf",
    "decEQ",
    "dec1",
    "dec10",
    "dec100",
    "dec1000",
    "tag",
    "top",
    "parent",
    "noerror",
    "render",
    "GetTableValue",
    "NDSTable",
    "NDSValueField",
    "NDSNameField",
    "NDSTitleField",
    "NDS18Row",
    "NDS10Row",
    "NDS0Row",
    "NoNDSRow",
    "NDS18118Row",
    "NDS10110Row",
    "byte",
    "value",
    "BitMask",
};

// Standard library names the host opens for scripts (base, string, table, math, utf8).
const std::vector<std::string_view> kLibraryNames = {
    "assert", "error",    "ipairs",   "next", "pairs",  "pcall",  "rawequal", "rawget", "rawlen",
    "select", "tonumber", "tostring", "type", "xpcall", "string", "table",    "math",   "utf8",
};

// Accepts the variables that stand for a container's children, by number or by one of four words:
// tag1177present, tag1178str, tag1054 and qty_value match, while tag117str has too few digits and
// does not.
bool isChildName(std::string_view name) {
  // Static, so the expression is compiled once and not on each unknown name.
  static const std::regex child(
      R"(tag\d{4}(present|str|value|title)?|(qty|name|total|price)(_present|_str|_value|_title)?)");
  // regex_match must cover the entire name, so tag1177strx is refused. The iterator form is used
  // because there is no overload for a string_view.
  return std::regex_match(name.begin(), name.end(), child);
}

// The __index handler of the environment. Lua calls it with the table and the key only when the
// key is absent, so bound constants, helpers and case variables do not pass through here. It has
// three outcomes: the real library entry, nil for a known name that the case left unset, or an
// error.
int strictIndex(lua_State* L) {
  const std::string_view name = luaL_checkstring(L, 2);
  if (std::find(kLibraryNames.begin(), kLibraryNames.end(), name) != kLibraryNames.end()) {
    // lua_getglobal reads the state's real global table, not the script's environment, so this
    // does not call the handler again. Names such as io and os exist there but are not in
    // kLibraryNames, and a script that reads them fails.
    lua_getglobal(L, std::string(name).c_str());
    return 1;
  }
  if (std::find(kEnvironmentNames.begin(), kEnvironmentNames.end(), name) !=
          kEnvironmentNames.end() ||
      isChildName(name)) {
    // A variable the case forgot to set therefore reads as nil without an error. The
    // 1042_title.ank row with no variables uses this to stand for a tag without a document.
    lua_pushnil(L);
    return 1;
  }
  // luaL_error puts the position of the calling script line in front of the message and does not
  // return.
  return luaL_error(L, "the script reads \"%s\", which its environment does not define",
                    std::string(name).c_str());
}

// The bit-mask helper as the host gives it: the text of each set bit followed by the delimiter,
// blanks trimmed from both ends, then trailing commas removed.
int bitMask(lua_State* L) {
  // The cast keeps the bit pattern, so a negative integer is treated as a mask with its high bits
  // set.
  const auto bits = static_cast<std::uint64_t>(luaL_checkinteger(L, 1));
  const std::string delimiter = luaL_checkstring(L, 2);
  std::string text;
  // The texts start at argument 3, which belongs to bit 0. For BitMask(5, ",", "1", "2", "3") bits
  // 0 and 2 are set, so arguments 3 and 5 are taken and the text becomes "1,3,".
  for (int i = 3; i <= lua_gettop(L); ++i) {
    const int bit = i - 3;
    // Shifting a 64-bit value by 64 or more is undefined in C++, so texts beyond the 64th are
    // ignored.
    if (bit < 64 && (bits >> bit & 1U) != 0) {
      text += luaL_checkstring(L, i);
      text += delimiter;
    }
  }
  // Blanks go first and commas second, because a delimiter such as ", " leaves "1, 3, ", whose
  // last comma is reached only after the blank is gone. The result is "1, 3".
  const auto first = text.find_first_not_of(" \t\r\n");
  text = first == std::string::npos ? "" : text.substr(first);
  // When nothing but blanks remains, find_last_not_of gives npos, and npos + 1 is 0, so erase
  // clears the whole text. The same holds for the commas below; a mask of 0 thus gives an empty
  // text.
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  text.erase(text.find_last_not_of(',') + 1);
  lua_pushstring(L, text.c_str());
  return 1;
}

// Names the cell it was asked for, so that a result shows which table, row and field it read.
int tableValue(lua_State* L) {
  // The casts are needed because %d in lua_pushfstring takes an int, while luaL_checkinteger
  // returns the wider lua_Integer. With NDSTable bound to 6, the 1102_title.ank row expects table
  // 6 row 1 field 3.
  lua_pushfstring(L, "table %d row %d field %d", static_cast<int>(luaL_checkinteger(L, 1)),
                  static_cast<int>(luaL_checkinteger(L, 2)),
                  static_cast<int>(luaL_checkinteger(L, 3)));
  // A C function tells Lua how many values on top of the stack are its results.
  return 1;
}

int beToUint32(lua_State* L) {
  std::size_t size = 0;
  // Takes the length along with the pointer, since the bytes may include zeros that would end a C
  // string early.
  const char* bytes = luaL_checklstring(L, 1, &size);
  // Longer input is accepted and only its first four bytes are used; shorter input raises an error
  // in the script.
  luaL_argcheck(L, size >= 4, 1, "fewer than 4 bytes");
  std::uint32_t number = 0;
  // The first byte ends up highest: 12 34 56 78 in hex becomes 0x12345678, which is 305419896. The
  // cast to unsigned char keeps bytes from 0x80 up from being sign-extended and overwriting the
  // higher bits.
  for (std::size_t i = 0; i < 4; ++i) number = number << 8 | static_cast<unsigned char>(bytes[i]);
  // The unsigned number widens to lua_Integer without a sign, so four FF bytes give 4294967295 and
  // not -1.
  lua_pushinteger(L, number);
  return 1;
}

// Logging is the host's business; a script's format text must at least be a text.
int logLine(lua_State* L) {
  // Bound to logf only. The name log is known to the environment but holds nil, so a script that
  // called it would fail. Arguments after the first are not looked at.
  luaL_checkstring(L, 1);
  return 0;
}

// Bound to the name noerror in pushEnvironment and expected by the check rows, so both sides share
// one value. It does not fit in a signed 32-bit integer.
constexpr lua_Integer kNoError = 3735928559;

// A "top" stand-in: a document with its number only.
struct Document {
  // Appears to the script as the field TagID of top. Any other field read from that table gives
  // nil, as the table has no strict handler of its own.
  lua_Integer number;
};

using Binding = std::variant<lua_Integer, std::string, bool, Document>;

// One name the script can read, with its value; pushEnvironment sets it in the environment as a
// field.
struct Variable {
  std::string name;
  Binding value;
};

// Keeps an error message distinct from a returned text with the same words, and carries the
// comparison that EXPECT_EQ needs.
struct Failure {
  std::string message;
  bool operator==(const Failure&) const = default;
};

using Outcome = std::variant<std::string, lua_Integer, Failure>;

void PrintTo(const Failure& failure, std::ostream* os) {
  *os << "failure " << testing::PrintToString(failure.message);
}

// Pushes exactly one value for each kind, which the lua_setfield in pushEnvironment then pops.
void pushBinding(lua_State* L, const Binding& value) {
  if (const auto* number = std::get_if<lua_Integer>(&value)) {
    lua_pushinteger(L, *number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    // The explicit length keeps zero bytes, which the 1162.ank and fiscal_sign.ank rows contain.
    lua_pushlstring(L, text->data(), text->size());
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    lua_pushboolean(L, *flag ? 1 : 0);
  } else {
    lua_createtable(L, 0, 1);
    // With the number on top, the table is at -2; lua_setfield pops the number and leaves the
    // table as the pushed value.
    lua_pushinteger(L, std::get<Document>(value).number);
    lua_setfield(L, -2, "TagID");
  }
}

// Pushes a fresh environment: the constants and helpers every run has, then the case's own
// variables; unknown names fail through the metatable.
void pushEnvironment(lua_State* L, const std::vector<Variable>& variables) {
  // Leaves one new value on the stack, the finished table. Each lua_setfield below consumes what
  // was pushed just before it, so the table returns to the top after every step.
  lua_newtable(L);
  // The row numbers decide which cell the rate scripts report: 1199.ank with value 3 expects row
  // 5, the number bound to NDS18118Row.
  const std::pair<const char*, lua_Integer> constants[] = {
      {"noerror", kNoError}, {"NDSTable", 6},    {"NDSValueField", 1}, {"NDSNameField", 2},
      {"NDSTitleField", 3},  {"NDS18Row", 1},    {"NDS10Row", 2},      {"NDS0Row", 3},
      {"NoNDSRow", 4},       {"NDS18118Row", 5}, {"NDS10110Row", 6},
  };
  for (const auto& [name, number] : constants) {
    lua_pushinteger(L, number);
    lua_setfield(L, -2, name);
  }
  const std::pair<const char*, lua_CFunction> functions[] = {
      {"BitMask", bitMask},
      {"GetTableValue", tableValue},
      {"BEToUint32", beToUint32},
      {"logf", logLine},
  };
  for (const auto& [name, function] : functions) {
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
  }
  // Set after the constants and helpers, so a case variable of the same name would replace the
  // shared one.
  for (const auto& variable : variables) {
    pushBinding(L, variable.value);
    lua_setfield(L, -2, variable.name.c_str());
  }
  lua_createtable(L, 0, 1);
  // Only reads of absent names reach strictIndex, because no __newindex is set; a script may still
  // assign new names in its environment.
  lua_pushcfunction(L, strictIndex);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
}

// Compiles the script, swaps in the strict environment and runs it in a state of its own. The
// order matters: the chunk must be on the stack before the environment, as lua_setupvalue attaches
// the one to the other. Results are copied into C++ strings before the state closes and frees
// Lua's memory.
Outcome runScript(const std::string& name, const std::vector<Variable>& variables) {
  LuaState state = newState();
  lua_State* L = state.get();
  if (loadScript(L, name, readScript(name)) != LUA_OK) {
    return Failure{std::string("does not compile: ") + lua_tostring(L, -1)};
  }
  pushEnvironment(L, variables);
  // The first upvalue of a loaded chunk is _ENV, the table through which Lua resolves global
  // names. The call pops the environment and leaves the chunk on top, ready for lua_pcall. A null
  // result means the chunk has no such upvalue.
  if (lua_setupvalue(L, -2, 1) == nullptr) return Failure{"the chunk has no _ENV"};
  // No arguments and exactly one result: Lua pads with nil when the script returns nothing and
  // drops extra values.
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
    // lua_tostring gives null for an error object that is neither a string nor a number, such as a
    // table. The message is compared whole, so a text that error() prefixes with a position would
    // not match the expected failure.
    const char* message = lua_tostring(L, -1);
    return Failure{message != nullptr ? message : "(error object is not a text)"};
  }
  // lua_type is used because lua_isstring also accepts numbers, which would turn an integer result
  // into a text.
  if (lua_type(L, -1) == LUA_TSTRING) return std::string(lua_tostring(L, -1));
  // Only Lua's integer subtype passes. A float such as 1.0 falls through and is reported as
  // "result of kind number".
  if (lua_isinteger(L, -1)) return lua_tointeger(L, -1);
  return Failure{std::string("result of kind ") + luaL_typename(L, -1)};
}

// Rows in kRunCases fill these by position. Variables left out read as nil if the environment
// knows them and fail the run if it does not.
struct RunCase {
  std::string script;
  std::vector<Variable> variables;
  Outcome expected;
};

// The script and its variables, for the trace of a failing case.
std::string describe(const RunCase& c) {
  std::ostringstream os;
  os << c.script << " with";
  for (const auto& v : c.variables) {
    os << ' ' << v.name << '=';
    std::visit(
        [&os](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          // Document gets its own branch to show just its number; the bool branch writes words,
          // and PrintToString quotes the remaining texts and formats the integers.
          if constexpr (std::is_same_v<T, Document>) {
            os << "document " << value.number;
          } else if constexpr (std::is_same_v<T, bool>) {
            os << (value ? "true" : "false");
          } else {
            os << testing::PrintToString(value);
          }
        },
        v.value);
  }
  return os.str();
}

// Test names keep to the script, so that listing them stays one line per case.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.script; }

// value(0) picks this overload: an integer conversion ranks above building a std::string from a
// null pointer constant. A quoted literal can only go to the string overload.
Variable value(lua_Integer number) { return {"value", number}; }
Variable value(std::string text) { return {"value", std::move(text)}; }
Variable top(lua_Integer number) { return {"top", Document{number}}; }
// Kept as a real boolean because Lua treats the number 0 as true, so an integer flag could not
// switch a condition off.
Variable flag(std::string name, bool on) { return {std::move(name), on}; }
Outcome text(std::string s) { return s; }

// Each row states only what its script needs. For taxes.ank, 0x3F has bits 0 to 5 set and gives
// six texts, while 0 gives an empty one. For fiscal_sign.ank the first two of the six bytes do not
// affect the result: FF EE 12 34 56 78 gives 0305419896, padded to ten digits.
const std::vector<RunCase> kRunCases = {
    {"1008.ank", {value("buyer@example.com")}, text("buyer@example.com")},
    {"1008.ank", {value("+79001234567")}, text("+79001234567")},
    {"1008_title.ank", {value("buyer@example.com")}, text("ЭЛ.АДР.ПОКУПАТЕЛЯ")},
    {"1008_title.ank", {value("+79001234567")}, text("ТЕЛ.ПОКУПАТЕЛЯ")},

    {"1021_check.ank",
     {top(2), flag("AutomatMode", false), value("")},
     Failure{"Не задан кассир (1021)"}},
    {"1021_check.ank", {top(2), flag("AutomatMode", true), value("")}, kNoError},
    {"1021_check.ank", {top(2), flag("AutomatMode", false), value("Иванов")}, kNoError},
    {"1021_check.ank", {top(3), flag("AutomatMode", false), value("")}, kNoError},
    {"1021_check.ank", {flag("AutomatMode", false), value("")}, kNoError},
    {"1203_check.ank",
     {top(2), flag("AutomatMode", false), value("")},
     Failure{"Не задан ИНН кассира (1203)"}},
    {"1203_check.ank", {top(2), flag("AutomatMode", true), value("")}, kNoError},
    {"1203_check.ank", {top(2), flag("AutomatMode", false), value("770000000000")}, kNoError},
    {"1203_check.ank", {top(11), flag("AutomatMode", false), value("")}, kNoError},

    {"1042_title.ank", {top(3)}, text("ЧЕК")},
    {"1042_title.ank", {top(4)}, text("БСО")},
    {"1042_title.ank", {top(31)}, text("ЧЕК КОР.")},
    {"1042_title.ank", {top(41)}, text("БСО КОР.")},
    {"1042_title.ank", {top(2)}, text("НОМЕР ДОК. В СМЕНЕ")},
    {"1042_title.ank", {}, text("НОМЕР ДОК. В СМЕНЕ")},

    {"1057_title.ank", {value(0x41)}, text("БАНК.ПЛ.АГЕНТ,АГЕНТ")},
    {"1057_title.ank", {value(0x1E)}, text("БАНК.ПЛ.СУБАГЕНТ,ПЛ.АГЕНТ,ПЛ.СУБАГЕНТ,ПОВЕРЕННЫЙ")},
    {"1057_title.ank", {value(0x20)}, text("КОМИССИОНЕР")},
    {"1057_title.ank", {value(0)}, text("")},
    {"1222.ank", {value(0x41)}, text("БАНК.ПЛ.АГЕНТ,АГЕНТ")},
    {"1222.ank",
     {value(0x3E)},
     text("БАНК.ПЛ.СУБАГЕНТ,ПЛ.АГЕНТ,ПЛ.СУБАГЕНТ,ПОВЕРЕННЫЙ,КОМИССИОНЕР")},
    {"taxes.ank", {value(1)}, text("ОСН")},
    {"taxes.ank", {value(0x3F)}, text("ОСН,УСН ДОХОД,УСН ДОХОД - РАСХОД,ЕНВД,ЕСХН,ПАТЕНТ")},
    {"taxes.ank", {value(0)}, text("")},
    {"1205.ank", {value(5)}, text("1,3")},
    {"1205.ank", {value(0x80000400)}, text("11,32")},
    {"1206.ank", {value(0x01)}, text("ОШИБКА 1206")},
    {"1206.ank", {value(0x42)}, text("ОШИБКА ФЛК,ТРЕБ.НАСТР.ККТ")},
    {"1206.ank",
     {value(0xBC)},
     text("ОШИБКА 1206,ОШИБКА 1206,ОШИБКА 1206,ОШИБКА 1206,ОФД АННУЛИРОВАН")},

    {"1101.ank", {value(1)}, text("ЗАМЕНА ФН")},
    {"1101.ank", {value(2)}, text("ЗАМЕНА ОФД")},
    {"1101.ank", {value(3)}, text("ИЗМЕНЕНИЕ РЕКВИЗИТОВ")},
    {"1101.ank", {value(4)}, text("ИЗМЕНЕНИЕ НАСТРОЕК ККТ")},
    {"1101.ank", {value(5)}, text("ИЗМЕНЕНИЕ НАСТРОЕК ККТ")},
    {"1101.ank", {value(0)}, text("1101: ОШИБКА (0)")},
    {"1101.ank", {value(200)}, text("1101: ОШИБКА (200)")},

    {"1102_title.ank", {}, text("table 6 row 1 field 3")},
    {"1103_title.ank", {}, text("table 6 row 2 field 3")},
    {"1104_title.ank", {}, text("table 6 row 3 field 3")},
    {"1105_title.ank", {}, text("table 6 row 4 field 3")},
    {"1106_title.ank", {}, text("table 6 row 5 field 3")},
    {"1107_title.ank", {}, text("table 6 row 6 field 3")},
    {"1118_title.ank", {flag("CheckMode", true)}, text("ЧЕКОВ ЗА СМЕНУ")},
    {"1118_title.ank", {flag("CheckMode", false)}, text("БСО ЗА СМЕНУ")},

    {"1162.ank",
     {value(std::string("\x44\x4D\x00\x00\x00\x01\x02\x03\x41\x42", 10))},
     text("444D-000000010203-4142")},
    {"1162.ank", {value(std::string("\x52\x46\xAB", 3))}, text("5246-AB")},
    {"1162.ank", {value(std::string("\x00\x00", 2))}, text("0000")},

    {"1173.ank", {value(0)}, text("САМОСТОЯТЕЛЬНО")},
    {"1173.ank", {value(1)}, text("ПО ПРЕДПИСАНИЮ")},
    {"1173.ank", {value(2)}, text("ОШИБКА 1173")},

    {"1174.ank",
     {flag("tag1177present", false), flag("tag1179present", false), flag("tag1178present", false)},
     text("Документ")},
    {"1174.ank",
     {flag("tag1177present", true),
      {"tag1177str", std::string("Предписание")},
      flag("tag1179present", true),
      {"tag1179str", std::string("12")},
      flag("tag1178present", true),
      {"tag1178str", std::string("01-02-24")}},
     text("Предписание N12 от 01-02-24")},
    {"1174.ank",
     {flag("tag1177present", false),
      flag("tag1179present", false),
      flag("tag1178present", true),
      {"tag1178str", std::string("01-02-24")}},
     text("Документ от 01-02-24")},

    {"1189.ank", {value(2)}, text("1.05")},
    {"1189.ank", {value(1)}, text("ОШИБКА 1189")},
    {"1209.ank", {value(2)}, text("1.05")},
    {"1209.ank", {value(3)}, text("ОШИБКА 1209")},
    {"1190.ank", {value(2)}, text("ОШИБКА 1190")},

    {"1199.ank", {value(1)}, text("table 6 row 1 field 2")},
    {"1199.ank", {value(2)}, text("table 6 row 2 field 2")},
    {"1199.ank", {value(3)}, text("table 6 row 5 field 2")},
    {"1199.ank", {value(4)}, text("table 6 row 6 field 2")},
    {"1199.ank", {value(5)}, text("table 6 row 3 field 2")},
    {"1199.ank", {value(6)}, text("table 6 row 4 field 2")},
    {"1199.ank", {value(0)}, text("1199: ОШИБКА")},
    {"1199.ank", {value(7)}, text("1199: ОШИБКА")},

    {"1212.ank", {value(1)}, text("ТОВАР")},
    {"1212.ank", {value(9)}, text("ПРЕДОСТАВЛЕНИЕ РИД")},
    {"1212.ank", {value(15)}, text("ВНЕРЕЛИЗАЦИОННЫЙ ДОХОД")},
    {"1212.ank", {value(19)}, text("ЗАЛОГ")},
    {"1212.ank", {value(0)}, text("ОШИБКА 1212")},
    {"1212.ank", {value(20)}, text("ОШИБКА 1212")},
    {"1214.ank", {value(1)}, text("ПРЕДОПЛАТА 100%")},
    {"1214.ank", {value(4)}, text("ПОЛНЫЙ РАСЧЕТ")},
    {"1214.ank", {value(7)}, text("ОПЛАТА КРЕДИТА")},
    {"1214.ank", {value(0)}, text("1214: ОШИБКА")},
    {"1214.ank", {value(8)}, text("1214: ОШИБКА")},

    {"document_title_type.ank", {top(3), value(1)}, text("КАССОВЫЙ ЧЕК/ПРИХОД")},
    {"document_title_type.ank", {top(31), value(2)}, text("ЧЕК КОРРЕКЦИИ/ВОЗВРАТ ПРИХОДА")},
    {"document_title_type.ank", {top(4), value(3)}, text("БСО/РАСХОД")},
    {"document_title_type.ank", {top(41), value(4)}, text("БСО КОРРЕКЦИИ/ВОЗВРАТ РАСХОДА")},
    {"document_title_type.ank", {top(1), value(1)}, text("/ПРИХОД")},
    {"document_title_type.ank", {top(3), value(5)}, text("КАССОВЫЙ ЧЕК/1054: ОШИБКА")},

    {"fiscal_sign.ank", {value(std::string("\xFF\xEE\x12\x34\x56\x78", 6))}, text("0305419896")},
    {"fiscal_sign.ank", {value(std::string("\x00\x00\x00\x00\x00\x2D", 6))}, text("0000000045")},
    {"fiscal_sign.ank", {value(std::string("\x00\x00\xFF\xFF\xFF\xFF", 6))}, text("4294967295")},
};

class ScriptResultTest : public testing::TestWithParam<RunCase> {};

TEST_P(ScriptResultTest, GivesTheExpectedResult) {
  const RunCase& c = GetParam();
  // Names the variables of the failing row, which the test name, made of script and index, does
  // not show.
  SCOPED_TRACE(describe(c));
  // Equality needs the same alternative as well as the same value, so a script that returned
  // noerror as a text would not pass.
  EXPECT_EQ(runScript(c.script, c.variables), c.expected);
}

INSTANTIATE_TEST_SUITE_P(HostFreeScripts, ScriptResultTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           // Several rows share a script, so the row index is added to keep names
                           // distinct; it shifts when rows are inserted earlier.
                           return scriptStem(info.param.script) + "_" + std::to_string(info.index);
                         });

// The environment used above is strict: a name it does not define makes the run fail, so the
// results above also show that the scripts read only names the host defines.
TEST(TagScriptEnvironmentTest, UnknownNameFailsTheRun) {
  // Repeats the steps of runScript by hand, because the probe is an inline text and runScript
  // reads its text from a file.
  LuaState state = newState();
  lua_State* L = state.get();
  const std::string text = "return AutomateMode";
  ASSERT_EQ(loadScript(L, "probe", text), LUA_OK);
  // With no case variables, the lookup of AutomateMode misses the table and goes to strictIndex,
  // where no list holds it.
  pushEnvironment(L, {});
  ASSERT_NE(lua_setupvalue(L, -2, 1), nullptr);
  // The failure comes at run time: the same text compiled above, since Lua does not check global
  // names when compiling.
  ASSERT_NE(lua_pcall(L, 0, 1, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1),
               "probe:1: the script reads \"AutomateMode\", which its environment does not define");
}

}  // namespace
