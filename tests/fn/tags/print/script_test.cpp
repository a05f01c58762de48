// The tag scripts run by the host: their environment, their results on the shipped scripts,
// their failure texts, and the bounds that stop a broken script.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fn/tags/tags.h"
#include "platform/log.h"
#include "print_fixture.h"
#include "printer/driver/fakes.h"
#include "printer/driver/printer.h"
#include "printer/printer.h"
#include "support/scoped_override.h"
#include "support/scoped_zone.h"

namespace fn::tags::testing {
namespace {

using kxtypes::fixed::Money;
using Bytes = std::vector<std::uint8_t>;

// Runs tag scripts through Ank, TitleAnk and AnkCheck and compares what comes back with the
// expected text. Shipped scripts are reached by building a tag from its number, while withScript
// and ownEntry put a test's own source into the entry. A failing value or title script yields its
// message as the printed text, whereas a failing check comes back as an error result. Results also
// depend on state outside the tag, such as the text tables, the work mode, the installed printer
// and the enclosing container, so a test sets these before it asks for the text.
class ScriptTest : public Printing {};

// A copy of the entry of `id` whose value script is `source`, holding `value`.
TagPtr withScript(TagID id, TagValue value, std::string source) {
  auto t = std::make_shared<Tag>(Lookup(id));
  TagEntry& e = ownEntry(*t);
  // This name has no file behind it here; it is what appears in brackets in the failure texts, as
  // in "Tag 1048 (test.ank) ...".
  e.AnkFile = "test.ank";
  e.ankScript = std::move(source);
  t->Value = std::move(value);
  return t;
}

TEST_F(ScriptTest, ShippedValueScripts) {
  // The value of 1199 selects the row of these cells: value 1 prints the text at {6, 1, 2} and
  // value 6 the one at {6, 4, 2}. Value 2 has no cell set here and prints as empty, while value 7
  // gives the error text.
  fakeTables()->texts[{6, 1, 2}] = "НДС 20%";
  fakeTables()->texts[{6, 4, 2}] = "БЕЗ НДС";
  fakeTables()->texts[{6, 1, 3}] = "СУММА НДС 20%";
  struct Case {
    std::string name;
    TagPtr tag;
    std::string want;
  };
  // Bit masks print one entry for each set bit. For 1205 bit n prints as n + 1, so 5 (bits 0 and
  // 2) gives "1,3" and bit 31 gives "32"; 0x21 in 1055 has two bits and so two names, and 0 gives
  // an empty string. The fiscal sign takes its last four bytes as a big-endian number, 0x00003039
  // = 12345, padded to ten digits; the two leading bytes are not printed. The 1162 fallback prints
  // hex in groups of two, six and two bytes.
  const std::vector<Case> cases = {
      {"1205 bit numbers", tag(1205, {std::uint32_t{5}}), "1,3"},
      {"1205 high bit", tag(1205, {std::uint32_t{0x80000000U}}), "32"},
      {"taxes none", tag(1055, {std::uint8_t{0}}), ""},
      {"taxes two", tag(1055, {std::uint8_t{0x21}}), "ОСН,ПАТЕНТ"},
      {"1057 agents", tag(1057, {std::uint8_t{0x41}}), "БАНК.ПЛ.АГЕНТ,АГЕНТ"},
      {"1206", tag(1206, {std::uint8_t{0xC2}}), "ОШИБКА ФЛК,ТРЕБ.НАСТР.ККТ,ОФД АННУЛИРОВАН"},
      {"1101 known", tag(1101, {std::uint8_t{2}}), "ЗАМЕНА ОФД"},
      {"1101 unknown", tag(1101, {std::uint8_t{9}}), "1101: ОШИБКА (9)"},
      {"1173", tag(1173, {std::uint8_t{1}}), "ПО ПРЕДПИСАНИЮ"},
      {"1173 other", tag(1173, {std::uint8_t{7}}), "ОШИБКА 1173"},
      {"1189", tag(1189, {std::uint8_t{2}}), "1.05"},
      {"1209 other", tag(1209, {std::uint8_t{4}}), "ОШИБКА 1209"},
      {"1190", tag(1190, {std::uint8_t{2}}), "ОШИБКА 1190"},
      {"1212", tag(1212, {std::uint8_t{19}}), "ЗАЛОГ"},
      {"1212 other", tag(1212, {std::uint8_t{20}}), "ОШИБКА 1212"},
      {"1214", tag(1214, {std::uint8_t{4}}), "ПОЛНЫЙ РАСЧЕТ"},
      {"1214 other", tag(1214, {std::uint8_t{0}}), "1214: ОШИБКА"},
      {"1199 from the VAT table", tag(1199, {std::uint8_t{1}}), "НДС 20%"},
      {"1199 no VAT", tag(1199, {std::uint8_t{6}}), "БЕЗ НДС"},
      {"1199 cell missing", tag(1199, {std::uint8_t{2}}), ""},
      {"1199 other", tag(1199, {std::uint8_t{7}}), "1199: ОШИБКА"},
      {"fiscal sign", tag(1077, {Bytes{0x01, 0x02, 0x00, 0x00, 0x30, 0x39}}), "0000012345"},
      {"date", tag(1178, {at(2024, 3, 7, 23, 59)}), "07-03-24"},
      {"date and time", tag(1012, {at(2024, 3, 7, 9, 5)}), "07-03-24 09:05"},
      {"1008 telephone", tag(1008, {std::string("+79001234567")}), "+79001234567"},
      {"1162 fallback script", tag(1162, {Bytes{0x45, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}}),
       "4508-010203040506-0708"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is evaluated only when the assertion fails, so calling through IsError() is not
    // reached for a good tag. A failure here leaves the whole test, and the remaining cases do not
    // run.
    ASSERT_FALSE(c.tag->IsError()) << c.tag->IsError()->Message();
    EXPECT_EQ(c.tag->Ank(), c.want);
  }
}

// The drive's seconds are its own wall clock: the document's date and time prints their
// calendar fields whatever the zone, also past 19 January 2038 where the board's 32-bit time_t
// ends, up to the drive's last minute in 2106.
TEST_F(ScriptTest, DocumentDatePrintsTheDrivesClockPast2038) {
  // In this POSIX notation the sign is reversed: MSK-3 lies three hours ahead of UTC. A script
  // that converted to local time would therefore shift the printed hour and fail the cases below.
  testsupport::ScopedZone zone("MSK-3");
  struct Case {
    TimePoint at;
    std::string want;
  };
  // The year prints as its distance from 2000 with at least two digits, so 2038 gives "38" but
  // 2106 gives "106". The last case is the largest unsigned 32-bit count of seconds, 4294967295.
  // Seconds are dropped, not rounded: 06:28:15 prints as 06:28.
  const Case cases[] = {
      {at(2024, 3, 7, 9, 5), "07-03-24 09:05"},
      {at(2038, 1, 19, 3, 14, 8), "19-01-38 03:14"},  // the first second past a 32-bit time_t
      {at(2040, 1, 1), "01-01-40 00:00"},
      {at(2106, 2, 7, 6, 28, 15), "07-02-106 06:28"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(tag(1012, {c.at})->Ank(), c.want);
  }
}

TEST_F(ScriptTest, ShippedTitleScripts) {
  // Titles take the third column of the table, unlike the value of 1199, which takes the second:
  // 1102 reads {6, 1, 3} and 1107 reads {6, 6, 3}.
  fakeTables()->texts[{6, 1, 3}] = "СУММА НДС 20%";
  fakeTables()->texts[{6, 6, 3}] = "НДС 10/110";
  EXPECT_EQ(tag(1102, {Money(100)})->TitleAnk(), "СУММА НДС 20%");
  EXPECT_EQ(tag(1107, {Money(100)})->TitleAnk(), "НДС 10/110");
  // The title of 1008 depends on the value held, so the same tag number is titled as an e-mail
  // address here and as a telephone on the next line.
  EXPECT_EQ(tag(1008, {std::string("a@b.ru")})->TitleAnk(), "ЭЛ.АДР.ПОКУПАТЕЛЯ");
  EXPECT_EQ(tag(1008, {std::string("+7900")})->TitleAnk(), "ТЕЛ.ПОКУПАТЕЛЯ");
  EXPECT_EQ(tag(1118, {std::uint32_t{3}})->TitleAnk(), "ЧЕКОВ ЗА СМЕНУ");
  // Only the work mode changes between the two 1118 titles; the number and value of the tag stay
  // the same.
  setWorkMode(16);
  EXPECT_EQ(tag(1118, {std::uint32_t{3}})->TitleAnk(), "БСО ЗА СМЕНУ");

  // 1042's title follows the kind of its document.
  auto n = tag(1042, {std::uint32_t{4}});
  EXPECT_EQ(n->TitleAnk(), "НОМЕР ДОК. В СМЕНЕ");
  auto receipt = container(3, {n});
  // The same tag object is asked again after container() has put it in a document. The title must
  // be worked out on each call, since a text kept from the first call would still be the general
  // one.
  EXPECT_EQ(n->TitleAnk(), "ЧЕК");
}

TEST_F(ScriptTest, DocumentKindPrefix) {
  auto kind = tag(1054, {std::uint8_t{2}});
  auto receipt = container(31, {kind});
  EXPECT_EQ(kind->Ank(), "ЧЕК КОРРЕКЦИИ/ВОЗВРАТ ПРИХОДА");
  // With no document around it the part before the slash is empty, but the slash stays. Value 5 is
  // outside the known kinds, so the error text follows it.
  auto alone = tag(1054, {std::uint8_t{5}});
  EXPECT_EQ(alone->Ank(), "/1054: ОШИБКА");
}

TEST_F(ScriptTest, CorrectionGrounds) {
  // The printed order is name, number, date, although the date is added before the number. Without
  // 1177 the name falls back to "Документ", and without 1178 the "от" part is left out.
  auto grounds = container(1174, {tag(1177, {std::string("Предписание")}),
                                  tag(1178, {at(2024, 3, 7)}), tag(1179, {std::string("12")})});
  EXPECT_EQ(grounds->Ank(), "Предписание N12 от 07-03-24");
  auto bare = container(1174, {tag(1179, {std::string("5")})});
  EXPECT_EQ(bare->Ank(), "Документ N5");
}

TEST_F(ScriptTest, ItemLines) {
  fakeTables()->texts[{6, 1, 2}] = "НДС 20%";
  struct Case {
    std::string name;
    std::vector<TagPtr> children;
    std::string want;
  };
  // Money counts hundredths and qty takes a mantissa and a power of ten: qty(1500, -3) is 1.5, and
  // 1.5 x 89.90 = 134.85. The script, not the order of the children, fixes the layout: the name
  // goes first even when 1214 precedes it, and the 1084 texts go above the name though added last.
  // A dot stands in for an absent 1214, and a missing name gives no line. Name "26" is replaced by
  // a contribution's title only when 1212 is 15. The 1162 line omits the first two bytes of the
  // code.
  const std::vector<Case> cases = {
      {"quantity 1 prints neither quantity nor price",
       {tag(1214, {std::uint8_t{4}}), tag(1030, {std::string("Хлеб")}), tag(1079, {Money(4500)}),
        tag(1023, {qty(1, 0)}), tag(1043, {Money(4500)})},
       "Хлеб\nПОЛНЫЙ РАСЧЕТ\t ~45.00"},
      {"quantity and price",
       {tag(1214, {std::uint8_t{4}}), tag(1030, {std::string("Молоко")}), tag(1079, {Money(8990)}),
        tag(1023, {qty(1500, -3)}), tag(1043, {Money(13485)})},
       "Молоко\nПОЛНЫЙ РАСЧЕТ\t1.5 x 89.90 ~134.85"},
      {"no settlement way, no name",
       {tag(1079, {Money(100)}), tag(1023, {qty(2, 0)}), tag(1043, {Money(200)})},
       ".\t2 x 1.00 ~2.00"},
      {"contribution named by its number",
       {tag(1212, {std::uint8_t{15}}), tag(1030, {std::string("26")}), tag(1043, {Money(100)})},
       "ВЗНОСЫ НА ОПС\n.\t ~1.00"},
      {"number kept for other kinds",
       {tag(1212, {std::uint8_t{1}}), tag(1030, {std::string("26")}), tag(1043, {Money(100)})},
       "26\n.\t ~1.00"},
      {"VAT line",
       {tag(1212, {std::uint8_t{1}}), tag(1030, {std::string("Сыр")}), tag(1043, {Money(12000)}),
        tag(1199, {std::uint8_t{1}}), tag(1200, {Money(2000)})},
       "Сыр\n.\t ~120.00\nТОВАР\tНДС 20%: ~20.00"},
      {"free lines and extra data around the item",
       {tag(9995, {std::string("АКЦИЯ")}), tag(1030, {std::string("Чай")}), tag(1043, {Money(100)}),
        tag(9994, {std::string("СПАСИБО")}),
        container(1084, {tag(1085, {std::string("Цвет")}), tag(1086, {std::string("черный")})})},
       "АКЦИЯ\nЦвет\nчерный\nЧай\n.\t ~1.00\nСПАСИБО"},
      {"product code line",
       {tag(1030, {std::string("Вода")}), tag(1043, {Money(100)}),
        tag(1162, {Bytes{0x52, 0x46, 'Q', '1'}})},
       "Вода\n.\t ~1.00\nКТ\tQ1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = item(c.children);
    ASSERT_FALSE(it->IsError()) << it->IsError()->Message();
    EXPECT_EQ(it->Ank(), c.want);
  }
}

TEST_F(ScriptTest, ItemPrintsOnceInsideItsReceipt) {
  auto it = item({tag(1030, {std::string("Хлеб")}), tag(1023, {qty(2, 0)}), tag(1079, {Money(100)}),
                  tag(1043, {Money(200)})});
  auto receipt = container(3, {it, tag(1020, {Money(200)})});
  // The item's script has already printed the name, quantity, price and sum, so the receipt must
  // not print those children again as lines of their own. Each line ends in a newline, and the
  // total carries the ##BIG## prefix.
  EXPECT_EQ(receipt->formatSTLV(), "Хлеб\n.\t2 x 1.00 ~2.00\n##BIG##ИТОГ\t~2.00\n");
}

TEST_F(ScriptTest, FailureTexts) {
  struct Case {
    std::string name;
    std::string source;
    std::string want;
  };
  // Only an undefined name gets a real column, found by searching its line for the whole word;
  // other errors with a position report column 1. In "return nosuchname_ok + nosuchname" the
  // longer word fills columns 8 to 20, so the match is at 24, not 8. In the long case the first
  // word takes 20001 characters from column 8, and " + " puts the second at 20012. Passing level 0
  // to error() adds no position, so none is reported. A script without a result prints "<nil>",
  // not an empty string.
  const std::vector<Case> cases = {
      {"undefined name, with line and column", "local a = 1\nreturn   nosuchname .. a\n",
       "Tag 1048 (test.ank) undefined symbol 'nosuchname' at line 2, column 10"},
      {"runtime error with a position", "local t = nil\nreturn t.x\n",
       "Tag 1048 (test.ank) attempt to index a nil value (local 't') at line 2, column 1"},
      {"syntax error", "return (\n",
       "Tag 1048 (test.ank) unexpected symbol near <eof> at line 2, column 1"},
      {"error without a position", "error('broken', 0)", "Tag 1048 (test.ank) broken"},
      {"io is not there", "return io.open('/etc/passwd')",
       "Tag 1048 (test.ank) undefined symbol 'io' at line 1, column 8"},
      {"pattern searching is not there", "return string.gsub('a', 'a', 'b')",
       "Tag 1048 (test.ank) attempt to call a nil value (field 'gsub') at line 1, column 1"},
      {"undefined name after a longer word that starts with it",
       "local nosuchname_ok = 1\nreturn nosuchname_ok + nosuchname\n",
       "Tag 1048 (test.ank) undefined symbol 'nosuchname' at line 2, column 24"},
      // A long name repeated on its line: the column is that of the whole word.
      {"a long name inside longer words first",
       "local " + std::string(20000, 'n') + "x = 1\nreturn " + std::string(20000, 'n') + "x + " +
           std::string(20000, 'n') + "\n",
       "Tag 1048 (test.ank) undefined symbol '" + std::string(20000, 'n') +
           "' at line 2, column 20012"},
      {"no result", "local x = 1", "<nil>"},
      {"number result", "return 40 + 2", "42"},
      {"boolean result", "return 1 < 2", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withScript(1048, std::string("x"), c.source)->Ank(), c.want);
  }
}

TEST_F(ScriptTest, TitleFailureCarriesTheWholeMessage) {
  auto t = std::make_shared<Tag>(Lookup(1008));
  t->Value = std::string("x");
  TagEntry& e = ownEntry(*t);
  e.TitleAnkFile = "t.ank";
  e.titleAnkScript = "return missing";
  // Unlike a value script's failure, the title text keeps Lua's own "t.ank:1:" position and is not
  // rewritten as line and column.
  EXPECT_EQ(t->TitleAnk(), "Tag 1008 (t.ank) t.ank:1: undefined symbol 'missing'");
}

TEST_F(ScriptTest, BoundsStopABrokenScript) {
  {
    // The limits are shared by all scripts, so the override has to end with this block; the script
    // run after it then works under the usual bounds again.
    testsupport::ScopedOverride limits(detail::scriptLimits());
    detail::scriptLimits().instructions = 200'000;
    detail::scriptLimits().memoryBytes = 1 << 20;
    // The empty loop allocates nothing, so only the instruction count can end it.
    const std::string loop = withScript(1048, std::string("x"), "while true do end")->Ank();
    EXPECT_EQ(loop, "Tag 1048 (test.ank) script stopped: more than 200000 instructions");
    const std::string hog =
        withScript(1048, std::string("x"),
                   "local t = {}\nlocal s = 'x'\nwhile true do s = s .. s\nt[#t + 1] = s end")
            ->Ank();
    // The string doubles on each pass and every copy stays reachable from t, so 1 MiB is used up
    // within about 20 passes, long before 200000 instructions.
    EXPECT_EQ(hog, "Tag 1048 (test.ank) not enough memory");
    // Recursion without end meets one of the bounds too.
    const std::string deep = withScript(1048, std::string("x"),
                                        "local function f(n) return f(n + 1) + 1 end\nreturn f(1)")
                                 ->Ank();
    // The "+ 1" after the call matters: without it Lua would make a tail call and the stack would
    // not grow. Which bound is met first is left open, so only the prefix is compared.
    EXPECT_TRUE(deep.starts_with("Tag 1048 (test.ank) ")) << deep;
  }
  // The register goes on: the next script runs normally.
  EXPECT_EQ(tag(1214, {std::uint8_t{1}})->Ank(), "ПРЕДОПЛАТА 100%");
}

TEST_F(ScriptTest, EnvironmentNames) {
  auto params = ::state::Accessor()->GetRegistrationParameters(0);
  params.RegistrationNumber = "0001234567002579";
  params.WorkMode = kxtypes::regparm::WorkMode(4 | 32);
  ::state::Accessor()->SetRegistrationParameters(params, 0);
  // table.concat accepts only strings and numbers, hence the tostring calls. Length counts
  // letters, giving 4 for a word of 8 UTF-8 bytes; byte(300) wraps to 300 - 256 = 44. The
  // backslashes are doubled so that Lua, not C++, reads the escapes: little-endian 1,0,0,0 is 1
  // and big-endian 0,0,1,0 is 256. The tag stands alone here, so top is nil.
  const std::string source =
      "return table.concat({RegParams.RegistrationNumber, tostring(AutomatMode),"
      " tostring(InternetMode), tostring(OfflineMode), tostring(SecureMode),"
      " tostring(CheckMode), tostring(width), tostring(noerror), Length('Ёлка'),"
      " tostring(byte(300)), tostring(ToTagID(1048)), tostring(decEQ(dec10, dec1)),"
      " tostring(LEToUint32('\\1\\0\\0\\0')), tostring(BEToUint32('\\0\\0\\1\\0')),"
      " NewMoneyFromDecimal(dec100):String(), tag.Name, tostring(top == nil)}, '|')";
  EXPECT_EQ(withScript(1048, std::string("x"), source)->Ank(),
            "0001234567002579|true|true|false|false|true|32|3735928559|4|44|1048|false|1|256|"
            "100.00|Наименование пользователя|true");
}

TEST_F(ScriptTest, WidthOfTheInstalledPrinter) {
  auto driver = std::make_shared<printer_test::FakeDriver>();
  driver->width = 42;
  printer_test::Events events;
  printer::Set(std::make_shared<printer::driver::Printer>(
      driver, std::make_shared<printer_test::FakeTransport>(events),
      std::make_shared<printer_test::FakeProcessor>()));
  const std::string width = withScript(1048, std::string("x"), "return width")->Ank();
  // The installed printer is global, so it is removed before the comparisons. The second script
  // then sees the default of 32, which shows that the width is not kept from the earlier run.
  printer::Set(nullptr);
  EXPECT_EQ(width, "42");
  EXPECT_EQ(withScript(1048, std::string("x"), "return width")->Ank(), "32");
}

TEST_F(ScriptTest, ContainerChildrenVariables) {
  // Each child is offered under its number and some also under a name: name_str carries the text
  // of 1030 and total_value the sum of 1043, Money(250) printing as "2.50". A child that is
  // absent, such as 1023, still has its present flag, set to false. The length of value is the
  // number of children, 2.
  const std::string source =
      "return table.concat({tostring(tag1030present), tostring(tag1023present),"
      " name_str, tostring(tag1030str == ''), tag1030value, tostring(total_value),"
      " tostring(#value)}, '|')";
  auto it = std::make_shared<Tag>(Lookup(1059));
  it->Value = TagList{};
  ASSERT_EQ(it->Append(tag(1030, {std::string("Хлеб")})), it);
  ASSERT_EQ(it->Append(tag(1043, {Money(250)})), it);
  TagEntry& e = ownEntry(*it);
  e.ankScript = source;
  e.AnkFile = "test.ank";
  // The pass must exist before Ank runs, because it is what records that the container's script
  // has dealt with child 1030.
  const RenderPass pass;
  EXPECT_EQ(it->Ank(), "true|false|Хлеб|true|Хлеб|2.50|2");
  EXPECT_TRUE(pass.Rendered(*it->FindFirst(1030)));
}

TEST_F(ScriptTest, Checks) {
  // 1021 must name the cashier in a turn-opening report outside automatic mode.
  auto emptyCashier = tag(1021, {std::string()});
  auto opening = container(2, {emptyCashier});
  auto st = emptyCashier->AnkCheck();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "Не задан кассир (1021)");

  auto elsewhere = tag(1021, {std::string()});
  auto registration = container(1, {elsewhere});
  EXPECT_TRUE(elsewhere->AnkCheck().has_value());

  // The same tag that was refused above is checked again, so the check has to read the work mode
  // at each call.
  setWorkMode(4);
  EXPECT_TRUE(emptyCashier->AnkCheck().has_value());
  // Automatic mode would accept even an empty cashier; it is switched off so that the next check
  // passes because of the name alone.
  setWorkMode(0);
  auto named = tag(1021, {std::string("Иванова")});
  auto opening2 = container(2, {named});
  EXPECT_TRUE(named->AnkCheck().has_value());

  // No check script: none.
  EXPECT_TRUE(tag(1048, {std::string("x")})->AnkCheck().has_value());

  struct Case {
    std::string source;
    std::string want;
  };
  // A plain value is not taken as a verdict: text, a number, a decimal and even an explicit nil
  // are all refused, with the type and value in the message. Text raised through error() is passed
  // on bare, without the "Tag 1048 (...)" prefix that value scripts add.
  const std::vector<Case> results = {
      {"return 'text'", "Bad error type value [string]: text"},
      {"return 7", "Bad error type value [int64]: 7"},
      {"return nil", "Bad error type value [<nil>]: <nil>"},
      {"return dec1", "Bad error type value [decimal.Decimal]: 1"},
      {"error('refused', 0)", "refused"},
  };
  for (const auto& c : results) {
    SCOPED_TRACE(c.source);
    auto t = std::make_shared<Tag>(Lookup(1048));
    t->Value = std::string("x");
    TagEntry& e = ownEntry(*t);
    e.CheckAnkFile = "c.ank";
    e.checkAnkScript = c.source;
    auto r = t->AnkCheck();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace fn::tags::testing
