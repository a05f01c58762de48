// The tag scripts shipped with the v1_05 dictionary: the directory holds exactly the expected
// files, each is Lua 5.4 source text that compiles, and the scripts give the expected results
// when the layer runs them for a tag in its own environment (detail::RunScript).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fn/tags/print/print_fixture.h"
#include "fn/tags/script_host.h"
#include "fn/tags/tags.h"
#include "kxtypes/fixed/money.h"
#include "support/build_paths.h"

namespace fn::tags::testing {
namespace {

namespace fs = std::filesystem;
using kxtypes::fixed::Money;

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

// Initialised before main like the other constants here, and read only inside test bodies.
const fs::path kScriptsDir{testsupport::FromExecutable(KX_TAG_SCRIPTS_DIR)};

// A file that cannot be opened and a file with no bytes both give an empty string, without an
// exception. CompilesAsLuaText checks for that itself; runCase passes the text on as it is.
std::string readScript(const std::string& name) {
  // Binary mode keeps the bytes as stored, with no newline translation, so Lua sees the file just
  // as it was shipped.
  std::ifstream in(kScriptsDir / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using LuaState = std::unique_ptr<lua_State, decltype(&lua_close)>;

// The state closes itself through lua_close when the pointer goes out of scope. In this file it
// serves only to compile scripts; the runs go through detail::RunScript instead.
LuaState newState() {
  LuaState L(luaL_newstate(), &lua_close);
  luaL_openlibs(L.get());
  return L;
}

// Loads a script as text only (no precompiled chunks), named after its file for messages.
int loadScript(lua_State* L, const std::string& name, const std::string& text) {
  // Lua shows a chunk name that begins with '=' without that sign and without the [string "..."]
  // wrapping, so a message starts with, for example, 1008.ank:3:.
  const std::string chunkName = "=" + name;
  // Mode "t" makes Lua refuse a binary chunk with an error status. The call leaves one value on
  // the stack either way: the compiled function on LUA_OK, otherwise the error message.
  return luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
}

// A test name from a script's file name: "1008_title.ank" gives "s1008_title".
std::string scriptStem(const std::string& file) { return "s" + file.substr(0, file.find('.')); }

// The comparison is by file name only and covers just the top level. A subdirectory is an entry
// too and would be reported as unexpected. If the directory cannot be opened, the iterator throws
// and the test fails.
TEST(TagScriptsTest, DirectoryHoldsExactlyTheExpectedScripts) {
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(kScriptsDir)) {
    present.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order, while std::set_difference requires
  // both ranges to be sorted.
  std::sort(present.begin(), present.end());
  // A sorted copy is used, so kScriptNames may be kept in whatever order reads best.
  std::vector<std::string> expected = kScriptNames;
  std::sort(expected.begin(), expected.end());

  // Two one-way differences are taken rather than one equality check, so that a failure names the
  // files concerned. set_difference counts repeats: a name entered twice in kScriptNames but
  // present once on disk is reported here as missing.
  std::vector<std::string> missing;
  std::set_difference(expected.begin(), expected.end(), present.begin(), present.end(),
                      std::back_inserter(missing));
  std::vector<std::string> unexpected;
  std::set_difference(present.begin(), present.end(), expected.begin(), expected.end(),
                      std::back_inserter(unexpected));
  EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(unexpected.empty()) << "unexpected: " << ::testing::PrintToString(unexpected);
}

// The parameter is a script's file name, so each script gets its own test and one broken script
// does not hide the others.
class ScriptCompilesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCompilesTest, CompilesAsLuaText) {
  const std::string text = readScript(GetParam());
  // This has to stop the test: an empty text is a valid Lua chunk, so a missing file would
  // otherwise compile and pass.
  ASSERT_FALSE(text.empty()) << GetParam() << " is empty or unreadable";
  LuaState L = newState();
  const int status = loadScript(L.get(), GetParam(), text);
  // The message is evaluated only when the comparison fails, and then the top of the stack holds
  // Lua's error text rather than the function.
  EXPECT_EQ(status, LUA_OK) << lua_tostring(L.get(), -1);
}

INSTANTIATE_TEST_SUITE_P(AllScripts, ScriptCompilesTest, ::testing::ValuesIn(kScriptNames),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs distinct names. The stem ends at the first dot, so two files
                           // that differ only after it would clash.
                           return scriptStem(info.param);
                         });

// --- Running the scripts in the layer's environment -------------------------------------------

// The work modes the scripts read (AutomatMode, CheckMode).
constexpr std::uint8_t kAutomatMode = 4;
// The 1118_title.ank cases run once with mode 0 and once with this one, and expect the two
// different titles.
constexpr std::uint8_t kStrictFormsMode = 16;  // forms of strict reporting: CheckMode is false

// A type of its own keeps a failed run apart from a script that returns the same words as its
// result. The defaulted comparison is what lets EXPECT_EQ compare two Outcome values.
struct Failure {
  std::string message;
  bool operator==(const Failure&) const = default;
};

// A text, an integer (noerror), or the run's failure.
using Outcome = std::variant<std::string, lua_Integer, Failure>;

// GoogleTest finds this by argument-dependent lookup when it prints an Outcome that holds a
// Failure.
void PrintTo(const Failure& failure, std::ostream* os) {
  *os << "failure " << ::testing::PrintToString(failure.message);
}

// A run of `script` for a tag of number `tag` built by newTag from `values` (a container from
// `children` too), held by document `top` when not 0, under registration parameters of work
// mode `workMode`.
struct RunCase {
  // The file name within kScriptsDir; it serves both to read the text and to name the run. The
  // rows of kRunCases fill these fields by position, so a field added or moved in the middle
  // shifts every row.
  std::string script;
  TagID tag;
  std::vector<TagArg> values;
  // Number and single value of each child, which runCase builds as a tag of its own and places
  // after the plain values.
  std::vector<std::pair<TagID, TagArg>> children;
  TagID top = 0;
  std::uint8_t workMode = 0;
  Outcome expected;
};

// The script and its setting, for the trace of a failing case.
std::string describe(const RunCase& c) {
  std::ostringstream os;
  os << c.script << " for tag " << c.tag << " with " << c.values.size() << " value(s), children";
  for (const auto& child : c.children) os << ' ' << child.first;
  // The mode is widened to int because a std::uint8_t would be streamed as a character.
  os << ", top " << c.top << ", work mode " << int{c.workMode};
  return os.str();
}

// Test names keep to the script, so that listing them stays one line per case.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.script; }

// The cast makes the argument a std::uint8_t before it becomes a TagArg, where a plain literal
// would arrive as an int. Numbers above 255 wrap: 256 would give 0.
TagArg u8(int n) { return static_cast<std::uint8_t>(n); }
TagArg u32(std::uint32_t n) { return n; }
TagArg str(std::string s) { return s; }
// Goes through std::string so that a case can use an escaped literal. The callers pass the length
// explicitly, since "\x00\x00" without it would end at the first zero byte and give no bytes.
TagArg bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }
// Midnight of the given day in system-clock time: day(2024, 2, 1) is what the 1174.ank rows expect
// to read back as 01-02-24.
TagArg day(int y, unsigned m, unsigned d) {
  return TimePoint(std::chrono::sys_days{std::chrono::year{y} / m / d});
}
Outcome text(std::string s) { return s; }

// Taken from the host's own constant, so the expected value follows it if the host changes it.
constexpr lua_Integer kNoError = detail::kNoError;

// Builds the tag, attaches the document, sets the work mode and only then runs the script, since
// the script reads the last two through its environment. Each way of failing ends as a Failure
// value, which lets a case expect a failure just as it expects a text.
Outcome runCase(const RunCase& c) {
  std::vector<TagArg> args = c.values;
  for (const auto& [id, value] : c.children) args.emplace_back(tag(id, {value}));
  const TagPtr t = tag(c.tag, std::move(args));
  // A tag that fails to build gets its own prefix, so it cannot be mistaken for a message raised
  // by the script.
  if (auto err = t->IsError()) return Failure{"the tag cannot be built: " + err->Message()};
  // The local keeps the document alive until the run is over. With top 0 the tag gets a null Top
  // and is run as a root.
  const TagPtr document = c.top != 0 ? tag(c.top, {}) : nullptr;
  t->Top = document;
  // Set for every case, including mode 0, because the registration parameters are process-wide and
  // would still hold the previous case's mode.
  setWorkMode(c.workMode);
  auto result = detail::RunScript(t, c.script, readScript(c.script));
  if (!result) return Failure{result.error().Message()};
  if (result->kind == "string") return result->text;
  // The layer hands integers back as text, so the number is parsed again to compare with kNoError
  // as an integer.
  if (result->kind == "int64") return std::stoll(result->text);
  // A result of another kind, such as nil or a boolean, becomes a Failure that names the kind.
  return Failure{"result of kind " + result->kind};
}

// Columns are script, tag, values, children, top, work mode and expected outcome. In the mask
// rows, bits count from the lowest: 5 has bits 0 and 2 set, and 1205.ank gives 1,3; 0x80000400 has
// bits 10 and 31 and gives 11,32. For 1206.ank, 0xBC has bits 2, 3, 4, 5 and 7, hence five texts.
const std::vector<RunCase> kRunCases = {
    {"1008.ank", 1008, {str("buyer@example.com")}, {}, 0, 0, text("buyer@example.com")},
    {"1008.ank", 1008, {str("+79001234567")}, {}, 0, 0, text("+79001234567")},
    {"1008_title.ank", 1008, {str("buyer@example.com")}, {}, 0, 0, text("ЭЛ.АДР.ПОКУПАТЕЛЯ")},
    {"1008_title.ank", 1008, {str("+79001234567")}, {}, 0, 0, text("ТЕЛ.ПОКУПАТЕЛЯ")},

    {"1021_check.ank", 1021, {str("")}, {}, 2, 0, Failure{"Не задан кассир (1021)"}},
    {"1021_check.ank", 1021, {str("")}, {}, 2, kAutomatMode, kNoError},
    {"1021_check.ank", 1021, {str("Иванов")}, {}, 2, 0, kNoError},
    {"1021_check.ank", 1021, {str("")}, {}, 3, 0, kNoError},
    {"1021_check.ank", 1021, {str("")}, {}, 0, 0, kNoError},
    {"1203_check.ank", 1203, {str("")}, {}, 2, 0, Failure{"Не задан ИНН кассира (1203)"}},
    {"1203_check.ank", 1203, {str("")}, {}, 2, kAutomatMode, kNoError},
    {"1203_check.ank", 1203, {str("770000000000")}, {}, 2, 0, kNoError},
    {"1203_check.ank", 1203, {str("")}, {}, 11, 0, kNoError},

    {"1042_title.ank", 1042, {u32(1)}, {}, 3, 0, text("ЧЕК")},
    {"1042_title.ank", 1042, {u32(1)}, {}, 4, 0, text("БСО")},
    {"1042_title.ank", 1042, {u32(1)}, {}, 31, 0, text("ЧЕК КОР.")},
    {"1042_title.ank", 1042, {u32(1)}, {}, 41, 0, text("БСО КОР.")},
    {"1042_title.ank", 1042, {u32(1)}, {}, 2, 0, text("НОМЕР ДОК. В СМЕНЕ")},
    {"1042_title.ank", 1042, {u32(1)}, {}, 0, 0, text("НОМЕР ДОК. В СМЕНЕ")},

    {"1057_title.ank", 1057, {u8(0x41)}, {}, 0, 0, text("БАНК.ПЛ.АГЕНТ,АГЕНТ")},
    {"1057_title.ank",
     1057,
     {u8(0x1E)},
     {},
     0,
     0,
     text("БАНК.ПЛ.СУБАГЕНТ,ПЛ.АГЕНТ,ПЛ.СУБАГЕНТ,ПОВЕРЕННЫЙ")},
    {"1057_title.ank", 1057, {u8(0x20)}, {}, 0, 0, text("КОМИССИОНЕР")},
    {"1057_title.ank", 1057, {u8(0)}, {}, 0, 0, text("")},
    {"1222.ank", 1222, {u8(0x41)}, {}, 0, 0, text("БАНК.ПЛ.АГЕНТ,АГЕНТ")},
    {"1222.ank",
     1222,
     {u8(0x3E)},
     {},
     0,
     0,
     text("БАНК.ПЛ.СУБАГЕНТ,ПЛ.АГЕНТ,ПЛ.СУБАГЕНТ,ПОВЕРЕННЫЙ,КОМИССИОНЕР")},
    {"taxes.ank", 1055, {u8(1)}, {}, 0, 0, text("ОСН")},
    {"taxes.ank",
     1055,
     {u8(0x3F)},
     {},
     0,
     0,
     text("ОСН,УСН ДОХОД,УСН ДОХОД - РАСХОД,ЕНВД,ЕСХН,ПАТЕНТ")},
    {"taxes.ank", 1055, {u8(0)}, {}, 0, 0, text("")},
    {"1205.ank", 1205, {u32(5)}, {}, 0, 0, text("1,3")},
    {"1205.ank", 1205, {u32(0x80000400)}, {}, 0, 0, text("11,32")},
    {"1206.ank", 1206, {u8(0x01)}, {}, 0, 0, text("ОШИБКА 1206")},
    {"1206.ank", 1206, {u8(0x42)}, {}, 0, 0, text("ОШИБКА ФЛК,ТРЕБ.НАСТР.ККТ")},
    {"1206.ank",
     1206,
     {u8(0xBC)},
     {},
     0,
     0,
     text("ОШИБКА 1206,ОШИБКА 1206,ОШИБКА 1206,ОШИБКА 1206,ОФД АННУЛИРОВАН")},

    {"1101.ank", 1101, {u8(1)}, {}, 0, 0, text("ЗАМЕНА ФН")},
    {"1101.ank", 1101, {u8(2)}, {}, 0, 0, text("ЗАМЕНА ОФД")},
    {"1101.ank", 1101, {u8(3)}, {}, 0, 0, text("ИЗМЕНЕНИЕ РЕКВИЗИТОВ")},
    {"1101.ank", 1101, {u8(4)}, {}, 0, 0, text("ИЗМЕНЕНИЕ НАСТРОЕК ККТ")},
    {"1101.ank", 1101, {u8(5)}, {}, 0, 0, text("ИЗМЕНЕНИЕ НАСТРОЕК ККТ")},
    {"1101.ank", 1101, {u8(0)}, {}, 0, 0, text("1101: ОШИБКА (0)")},
    {"1101.ank", 1101, {u8(200)}, {}, 0, 0, text("1101: ОШИБКА (200)")},

    {"1102_title.ank", 1102, {Money(100)}, {}, 0, 0, text("table 6 row 1 field 3")},
    {"1103_title.ank", 1103, {Money(100)}, {}, 0, 0, text("table 6 row 2 field 3")},
    {"1104_title.ank", 1104, {Money(100)}, {}, 0, 0, text("table 6 row 3 field 3")},
    {"1105_title.ank", 1105, {Money(100)}, {}, 0, 0, text("table 6 row 4 field 3")},
    {"1106_title.ank", 1106, {Money(100)}, {}, 0, 0, text("table 6 row 5 field 3")},
    {"1107_title.ank", 1107, {Money(100)}, {}, 0, 0, text("table 6 row 6 field 3")},
    {"1118_title.ank", 1118, {u32(1)}, {}, 0, 0, text("ЧЕКОВ ЗА СМЕНУ")},
    {"1118_title.ank", 1118, {u32(1)}, {}, 0, kStrictFormsMode, text("БСО ЗА СМЕНУ")},

    {"1162.ank",
     1162,
     {bytes(std::string("\x44\x4D\x00\x00\x00\x01\x02\x03\x41\x42", 10))},
     {},
     0,
     0,
     text("444D-000000010203-4142")},
    {"1162.ank", 1162, {bytes(std::string("\x52\x46\xAB", 3))}, {}, 0, 0, text("5246-AB")},
    {"1162.ank", 1162, {bytes(std::string("\x00\x00", 2))}, {}, 0, 0, text("0000")},

    {"1173.ank", 1173, {u8(0)}, {}, 0, 0, text("САМОСТОЯТЕЛЬНО")},
    {"1173.ank", 1173, {u8(1)}, {}, 0, 0, text("ПО ПРЕДПИСАНИЮ")},
    {"1173.ank", 1173, {u8(2)}, {}, 0, 0, text("ОШИБКА 1173")},

    {"1174.ank", 1174, {}, {}, 0, 0, text("Документ")},
    {"1174.ank",
     1174,
     {},
     {{1177, str("Предписание")}, {1179, str("12")}, {1178, day(2024, 2, 1)}},
     0,
     0,
     text("Предписание N12 от 01-02-24")},
    {"1174.ank", 1174, {}, {{1178, day(2024, 2, 1)}}, 0, 0, text("Документ от 01-02-24")},

    {"1189.ank", 1189, {u8(2)}, {}, 0, 0, text("1.05")},
    {"1189.ank", 1189, {u8(1)}, {}, 0, 0, text("ОШИБКА 1189")},
    {"1209.ank", 1209, {u8(2)}, {}, 0, 0, text("1.05")},
    {"1209.ank", 1209, {u8(3)}, {}, 0, 0, text("ОШИБКА 1209")},
    {"1190.ank", 1190, {u8(2)}, {}, 0, 0, text("ОШИБКА 1190")},

    {"1199.ank", 1199, {u8(1)}, {}, 0, 0, text("table 6 row 1 field 2")},
    {"1199.ank", 1199, {u8(2)}, {}, 0, 0, text("table 6 row 2 field 2")},
    {"1199.ank", 1199, {u8(3)}, {}, 0, 0, text("table 6 row 5 field 2")},
    {"1199.ank", 1199, {u8(4)}, {}, 0, 0, text("table 6 row 6 field 2")},
    {"1199.ank", 1199, {u8(5)}, {}, 0, 0, text("table 6 row 3 field 2")},
    {"1199.ank", 1199, {u8(6)}, {}, 0, 0, text("table 6 row 4 field 2")},
    {"1199.ank", 1199, {u8(0)}, {}, 0, 0, text("1199: ОШИБКА")},
    {"1199.ank", 1199, {u8(7)}, {}, 0, 0, text("1199: ОШИБКА")},

    {"1212.ank", 1212, {u8(1)}, {}, 0, 0, text("ТОВАР")},
    {"1212.ank", 1212, {u8(9)}, {}, 0, 0, text("ПРЕДОСТАВЛЕНИЕ РИД")},
    {"1212.ank", 1212, {u8(15)}, {}, 0, 0, text("ВНЕРЕЛИЗАЦИОННЫЙ ДОХОД")},
    {"1212.ank", 1212, {u8(19)}, {}, 0, 0, text("ЗАЛОГ")},
    {"1212.ank", 1212, {u8(0)}, {}, 0, 0, text("ОШИБКА 1212")},
    {"1212.ank", 1212, {u8(20)}, {}, 0, 0, text("ОШИБКА 1212")},
    {"1214.ank", 1214, {u8(1)}, {}, 0, 0, text("ПРЕДОПЛАТА 100%")},
    {"1214.ank", 1214, {u8(4)}, {}, 0, 0, text("ПОЛНЫЙ РАСЧЕТ")},
    {"1214.ank", 1214, {u8(7)}, {}, 0, 0, text("ОПЛАТА КРЕДИТА")},
    {"1214.ank", 1214, {u8(0)}, {}, 0, 0, text("1214: ОШИБКА")},
    {"1214.ank", 1214, {u8(8)}, {}, 0, 0, text("1214: ОШИБКА")},

    {"document_title_type.ank", 1054, {u8(1)}, {}, 3, 0, text("КАССОВЫЙ ЧЕК/ПРИХОД")},
    {"document_title_type.ank", 1054, {u8(2)}, {}, 31, 0, text("ЧЕК КОРРЕКЦИИ/ВОЗВРАТ ПРИХОДА")},
    {"document_title_type.ank", 1054, {u8(3)}, {}, 4, 0, text("БСО/РАСХОД")},
    {"document_title_type.ank", 1054, {u8(4)}, {}, 41, 0, text("БСО КОРРЕКЦИИ/ВОЗВРАТ РАСХОДА")},
    {"document_title_type.ank", 1054, {u8(1)}, {}, 1, 0, text("/ПРИХОД")},
    {"document_title_type.ank", 1054, {u8(5)}, {}, 3, 0, text("КАССОВЫЙ ЧЕК/1054: ОШИБКА")},

    {"fiscal_sign.ank",
     1077,
     {bytes(std::string("\xFF\xEE\x12\x34\x56\x78", 6))},
     {},
     0,
     0,
     text("0305419896")},
    {"fiscal_sign.ank",
     1077,
     {bytes(std::string("\x00\x00\x00\x00\x00\x2D", 6))},
     {},
     0,
     0,
     text("0000000045")},
    {"fiscal_sign.ank",
     1077,
     {bytes(std::string("\x00\x00\xFF\xFF\xFF\xFF", 6))},
     {},
     0,
     0,
     text("4294967295")},
};

// The shipped dictionary, with settings cells that name themselves ("table 6 row 1 field 3"),
// so that a result shows which cell a script read.
class ShippedScripts : public ::testing::Test {
 protected:
  // Runs once per suite, not per test: the parameterised cases and the plain ShippedScripts test
  // each trigger it.
  static void SetUpTestSuite() {
    loadDictionary();
    for (int row = 1; row <= 6; ++row) {
      for (int field = 2; field <= 3; ++field) {
        // The key order is table, row, field, as FakeTables::GetString looks it up. Only these
        // twelve cells exist; reading another one fails with "no cell".
        fakeTables()->texts[{6, row, field}] =
            "table 6 row " + std::to_string(row) + " field " + std::to_string(field);
      }
    }
  }
  // The fake tables and the registration parameters outlive the suite, so both are put back for
  // later suites in the same process.
  static void TearDownTestSuite() {
    fakeTables()->texts.clear();
    setWorkMode(0);
  }
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from ShippedScripts.
class ScriptResultTest : public ShippedScripts, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ScriptResultTest, GivesTheExpectedResult) {
  const RunCase& c = GetParam();
  // The printed parameter shows only the script's name, so the trace is what tells several rows of
  // one script apart.
  SCOPED_TRACE(describe(c));
  // Variants are equal only when they hold the same alternative, so the text "5" does not match
  // the integer 5.
  EXPECT_EQ(runCase(c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ShippedScripts, ScriptResultTest, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           // The index makes names unique, as many scripts have several rows.
                           // Inserting a row renumbers the tests after it.
                           return scriptStem(info.param.script) + "_" + std::to_string(info.index);
                         });

// The environment is strict: a name it does not define makes the run fail, so the results
// above also show that the scripts read only names the host defines.
TEST_F(ShippedScripts, UnknownNameFailsTheRun) {
  // The script text is given inline under the name probe, with no file behind it. The name it
  // reads differs by one letter from AutomatMode.
  auto result = detail::RunScript(tag(1008, {str("x")}), "probe", "return AutomateMode");
  // Stops the test here, so that error() is read only from a failed result.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "probe:1: undefined symbol 'AutomateMode'");
}

}  // namespace
}  // namespace fn::tags::testing
