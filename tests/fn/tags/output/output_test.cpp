// The diagnostic forms of tags: the OutTag record and its JSON, the Dump listing and the
// Description table of dictionary entries, against the shipped dictionary.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fn/tags/core/tags_fixture.h"
#include "fn/tags/tags.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fixed/quantity.h"
#include "kxtypes/fixed/rate.h"
#include "platform/decimal.h"
#include "platform/log.h"

namespace fn::tags {
namespace {

using kxtypes::fixed::DiscountMarkupRate;
using kxtypes::fixed::Money;
using kxtypes::fixed::OldStyleQty;
using kxtypes::fixed::Quantity;

// The shipped dictionary, loaded afresh for each case: other tests of the program load
// dictionaries of their own.
class Shipped : public ::testing::Test {
 protected:
  void SetUp() override { testing::loadShippedDictionary(); }
};
// These four add nothing to Shipped. Each gives its group a suite name of its own, so that a gtest
// filter can run one group alone.
class OutTagTest : public Shipped {};
class OutTagJSONTest : public Shipped {};
class DumpTest : public Shipped {};
class DescriptionTest : public Shipped {};

// 2019-05-14 10:32:00 UTC.
TimePoint may14() {
  using namespace std::chrono;
  // sys_days counts from the epoch in UTC, so the expected texts below end in Z or +0000 whatever
  // the time zone of the machine.
  return sys_days{year{2019} / May / 14} + hours{10} + minutes{32};
}

// Builds mantissa × 10^exponent: (1500, -3) and (15, -1) are both 1.5. The pair matters as much as
// the amount, because OutTag picks the output type by the exponent. value() takes for granted that
// the conversion succeeds, so pass only numbers a Quantity can hold.
Quantity quantity(std::int64_t mantissa, std::int32_t exponent) {
  return kxtypes::fixed::NewQuantityFromDecimal(platform::Decimal::New(mantissa, exponent)).value();
}

// A record that is not in the dictionary, for types the dictionary does not use.
TagPtr looseTag(TagID id, std::string type, TagValue value) {
  // A deque leaves its elements where they are when it grows at the end, so an entry given to an
  // earlier tag keeps its address. With a vector, a later call could move it. Entries stay until
  // the program ends, and two calls with the same id make two entries.
  static std::deque<TagEntry> entries;
  TagEntry& entry = entries.emplace_back();
  entry.TagID = id;
  // Name is left empty, which is why the Dump of such a tag shows nothing after the colon.
  detail::SetType(entry, type);
  auto t = std::make_shared<Tag>(entry);
  // The value is set directly, without NewTag, and nothing here compares it with the type: the
  // caller must pass a pair that fits.
  t->Value = std::move(value);
  return t;
}

// Runs both steps, tag to OutTag and OutTag to JSON. On failure it records the error and returns
// an empty text, so the caller's comparison fails too and the test goes on. The message is read
// only on failure, as gtest evaluates the streamed part only then.
std::string jsonOf(const TagPtr& t) {
  auto json = OutTagJSON(t->OutTag());
  EXPECT_TRUE(json.has_value()) << json.error().Message();
  return json.value_or("");
}

// A line break at the very end adds no empty element: "a\nb\n" gives two lines. The exact row
// counts in the Description tests depend on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// ---- OutTag -------------------------------------------------------------------------------

TEST_F(OutTagTest, AQuantityWithThreePlacesIsCountedInThousandthsAnyOtherIsAFloat) {
  auto three = NewTag(1023, {quantity(1500, -3)});
  ASSERT_FALSE(three->IsError());
  // The capture must exist before OutTag runs, since the debug line is written during that call.
  // It stays in place for the second quantity, whose line differs by its exponent, so the first
  // line cannot satisfy the later check.
  platform::log::Capture capture;
  OutTag out = three->OutTag();
  EXPECT_TRUE(capture.Contains("debug Qty.Exponent: -3")) << capture.Text();
  EXPECT_EQ(out.TagID, 1023);
  EXPECT_EQ(out.TagType, "qty");
  EXPECT_EQ(out.Name, "Кол-во предмета расчета");
  ASSERT_TRUE(std::holds_alternative<OldStyleQty>(out.Value));
  EXPECT_EQ(std::get<OldStyleQty>(out.Value).Int64(), 1500);
  EXPECT_EQ(jsonOf(three), R"({"TagID":1023,"TagType":"qty","Value":1500})");

  // The same amount as before, 1.5, now as 15 × 10^-1. Only the exponent differs, and that alone
  // turns the count 1500 into the float 1.5 and the type into qty_decimal.
  auto one = NewTag(1023, {quantity(15, -1)});
  out = one->OutTag();
  EXPECT_TRUE(capture.Contains("debug Qty.Exponent: -1")) << capture.Text();
  EXPECT_EQ(out.TagType, "qty_decimal");
  ASSERT_TRUE(std::holds_alternative<double>(out.Value));
  // Exact comparison is sound here because 1.5 has an exact binary form.
  EXPECT_EQ(std::get<double>(out.Value), 1.5);
  EXPECT_EQ(jsonOf(one), R"({"TagID":1023,"TagType":"qty_decimal","Value":1.5})");

  // A whole number of any other scale is still a float, written without a fraction.
  EXPECT_EQ(jsonOf(NewTag(1023, {quantity(2, 0)})),
            R"({"TagID":1023,"TagType":"qty_decimal","Value":2})");
}

// The message survives in the OutTag value, with the prefix "ErrorTag: ", but the JSON drops it
// and writes {}. Whoever needs the reason must read the record or the Dump.
TEST_F(OutTagTest, AnErrorTagHasNumberZeroTypeErrorAndAnEmptyObject) {
  auto err = ErrorTag(nullptr, platform::Error("broken"));
  OutTag out = err->OutTag();
  EXPECT_EQ(out.TagID, 0);
  EXPECT_EQ(out.TagType, "error");
  ASSERT_TRUE(std::holds_alternative<platform::Error>(out.Value));
  EXPECT_EQ(std::get<platform::Error>(out.Value).Message(), "ErrorTag: broken");
  EXPECT_EQ(jsonOf(err), R"({"TagID":0,"TagType":"error","Value":{}})");
}

// An empty container still holds a vector, so its JSON is [] and not the null written for a record
// with no value.
TEST_F(OutTagTest, AContainerWithoutChildrenIsAnEmptyArray) {
  auto doc = NewTag(1, {});
  ASSERT_FALSE(doc->IsError());
  OutTag out = doc->OutTag();
  ASSERT_TRUE(std::holds_alternative<std::vector<OutTag>>(out.Value));
  EXPECT_TRUE(std::get<std::vector<OutTag>>(out.Value).empty());
  EXPECT_EQ(jsonOf(doc), R"({"TagID":1,"TagType":"stlv","Value":[]})");

  // A bare dictionary copy of a container, never given children, is the same.
  EXPECT_EQ(jsonOf(std::make_shared<Tag>(Lookup(1))), R"({"TagID":1,"TagType":"stlv","Value":[]})");
}

TEST_F(OutTagTest, ADocumentIsWrittenCompactWithItsChildrenInOrder) {
  // Built first and then placed fourth in the document, so one case covers both nesting and order.
  // The quantity is 2.5, expected as 2500 thousandths.
  auto item = NewTag(1059, {NewTag(1023, {quantity(2500, -3)}), NewTag(1043, {Money(25000)})});
  auto doc = NewTag(3, {
                           NewTag(1048, {std::string("ООО \"Рога & Копыта\" <1>")}),
                           NewTag(1209, {std::uint8_t{2}}),
                           NewTag(1012, {may14()}),
                           item,
                           NewTag(1031, {Money(12345)}),
                           NewTag(1077, {std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}}),
                       });
  ASSERT_FALSE(doc->IsError());
  ASSERT_EQ(doc->Children().size(), 6u);

  OutTag out = doc->OutTag();
  ASSERT_TRUE(std::holds_alternative<std::vector<OutTag>>(out.Value));
  // A reference into out, which must therefore outlive it. Index 4 is 1031, the fifth child passed
  // to NewTag: the container 1059 before it takes one place, however many children it has.
  const auto& children = std::get<std::vector<OutTag>>(out.Value);
  ASSERT_EQ(children.size(), 6u);
  EXPECT_EQ(children[0].Name, "Наименование пользователя");
  ASSERT_TRUE(std::holds_alternative<Money>(children[4].Value));
  EXPECT_EQ(std::get<Money>(children[4].Value).Uint64(), 12345u);

  EXPECT_EQ(jsonOf(doc),
            "{\"TagID\":3,\"TagType\":\"stlv\",\"Value\":["
            "{\"TagID\":1048,\"TagType\":\"string\","
            "\"Value\":\"ООО \\\"Рога \\u0026 Копыта\\\" \\u003c1\\u003e\"},"
            "{\"TagID\":1209,\"TagType\":\"byte\",\"Value\":2},"
            "{\"TagID\":1012,\"TagType\":\"unixtime\",\"Value\":\"2019-05-14T10:32:00Z\"},"
            "{\"TagID\":1059,\"TagType\":\"stlv\",\"Value\":["
            "{\"TagID\":1023,\"TagType\":\"qty\",\"Value\":2500},"
            "{\"TagID\":1043,\"TagType\":\"money\",\"Value\":25000}]},"
            "{\"TagID\":1031,\"TagType\":\"money\",\"Value\":12345},"
            "{\"TagID\":1077,\"TagType\":\"byte[]\",\"Value\":\"AQIDBAUG\"}]}");
}

TEST_F(OutTagJSONTest, ValuesByKind) {
  using namespace std::chrono;
  struct Case {
    const char* name;
    OutTagValue value;
    const char* json;  // of the Value key
  };
  const Case cases[] = {
      {"uint16", std::uint16_t{65535}, "65535"},
      {"uint32", std::uint32_t{4294967295u}, "4294967295"},
      {"empty text", std::string(), R"("")"},
      {"control characters", std::string("a\nb\tc\x01"), R"("a\nb\tc\u0001")"},
      {"line separators", std::string("a\u2028b\u2029"), R"("a\u2028b\u2029")"},
      {"no bytes", std::vector<std::uint8_t>{}, R"("")"},
      {"one byte padded twice", std::vector<std::uint8_t>{0xFB}, R"("+w==")"},
      {"two bytes padded once", std::vector<std::uint8_t>{0xFB, 0xFF}, R"("+/8=")"},
      {"three bytes", std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}, R"("+/+/")"},
      {"time with a fraction", TimePoint(may14() + milliseconds(250)),
       R"("2019-05-14T10:32:00.25Z")"},
      {"zero money", Money(0), "0"},
      {"negative rate", DiscountMarkupRate(-500), "-500"},
      {"negative thousandths", OldStyleQty(-1), "-1"},
      {"float", 0.125, "0.125"},
      {"whole float", 100.0, "100"},
      {"large float", 1e20, "100000000000000000000"},
      {"float from 1e21 on", 1e21, "1e+21"},
      {"small float", 0.000001, "0.000001"},
      {"float below 1e-6", 1.5e-7, "1.5e-7"},
      {"tiny float", 5e-324, "5e-324"},
      {"negative float", -2.5, "-2.5"},
      {"no value", std::monostate{}, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name "n" is set so that the comparison would fail if the name ever got into the JSON.
    // Number and type are arbitrary, as the form of the value follows from what the variant holds.
    auto json = OutTagJSON(OutTag{.TagID = 7, .TagType = "t", .Name = "n", .Value = c.value});
    ASSERT_TRUE(json.has_value()) << json.error().Message();
    EXPECT_EQ(*json, std::string(R"({"TagID":7,"TagType":"t","Value":)") + c.json + "}");
  }
}

// JSON has no notation for infinity or NaN, so the conversion returns an error instead of a text.
TEST_F(OutTagJSONTest, ANumberThatIsNotFiniteHasNoJSONForm) {
  struct Case {
    double value;
    const char* error;
  };
  const Case cases[] = {{std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
                        {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
                        {std::numeric_limits<double>::quiet_NaN(), "json: unsupported value: NaN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    OutTag inner{.TagID = 1023, .TagType = "qty_decimal", .Name = {}, .Value = c.value};
    // The bad number sits inside a container, so the test also shows that a child's error ends the
    // whole conversion and reaches the caller unchanged, without a partial text.
    OutTag outer{.TagID = 1059, .TagType = "stlv", .Name = {}, .Value = std::vector<OutTag>{inner}};
    auto json = OutTagJSON(outer);
    ASSERT_FALSE(json.has_value());
    EXPECT_EQ(json.error().Message(), c.error);
  }
}

// The JSON carries the raw count in hundredths of a percent: 1234 is 12.34%. Dump shows the same
// type as a percentage, -500 as -5.00%.
TEST_F(OutTagTest, ARateKeepsItsValue) {
  auto rate = looseTag(5000, "rate", DiscountMarkupRate(1234));
  EXPECT_EQ(jsonOf(rate), R"({"TagID":5000,"TagType":"rate","Value":1234})");
}

// ---- Dump ---------------------------------------------------------------------------------

TEST_F(DumpTest, DocumentOneWithTheFormatVersion) {
  // The listing pads the number to four digits, so 1 becomes 0001. A container has no bracketed
  // value line of its own; its children follow, two spaces further in.
  auto doc = NewTag(1, {NewTag(1209, {std::uint8_t{2}})});
  ASSERT_FALSE(doc->IsError());
  EXPECT_EQ(doc->Dump(),
            "0001: ОТЧЕТ О РЕГ.\n"
            "  1209: Версия ФФД\n"
            "  [2]\n");
}

TEST_F(DumpTest, ValuesInTheirDefaultTextForm) {
  struct Case {
    const char* name;
    TagPtr tag;
    const char* dump;
  };
  // The array is local and not static, so its tags are made after SetUp has loaded the dictionary
  // they are looked up in. Unlike the JSON, the text form scales amounts (12345 gives 123.45),
  // leaves < and > alone and puts a byte list in brackets of its own inside the outer pair. A tag
  // without a value shows <nil>.
  const Case cases[] = {
      {"byte", NewTag(1209, {std::uint8_t{2}}), "1209: Версия ФФД\n[2]\n"},
      {"uint32", NewTag(1040, {std::uint32_t{4000000000u}}), "1040: Номер ФД\n[4000000000]\n"},
      {"text", NewTag(1021, {std::string("Иванова <А.>")}), "1021: Кассир\n[Иванова <А.>]\n"},
      {"time", NewTag(1012, {may14()}), "1012: Дата, время\n[2019-05-14 10:32:00 +0000 UTC]\n"},
      {"bytes", NewTag(1077, {std::vector<std::uint8_t>{1, 2, 3}}), "1077: ФПД\n[[1 2 3]]\n"},
      {"money", NewTag(1031, {Money(12345)}), "1031: Сумма наличными\n[123.45]\n"},
      {"quantity", NewTag(1023, {quantity(1500, -3)}), "1023: Кол-во предмета расчета\n[1.5]\n"},
      {"rate", looseTag(5000, "rate", DiscountMarkupRate(-500)), "5000: \n[-5.00%]\n"},
      {"error", ErrorTag(nullptr, platform::Error("broken")), "0000: \n[ErrorTag: broken]\n"},
      {"no value", std::make_shared<Tag>(Lookup(1021)), "1021: Кассир\n[<nil>]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tag->Dump(), c.dump);
  }
}

TEST_F(DumpTest, NestedContainersIndentByTwoPerLevel) {
  auto item = NewTag(1059, {NewTag(1030, {std::string("Хлеб")}), NewTag(1043, {Money(4550)})});
  auto doc = NewTag(3, {NewTag(1209, {std::uint8_t{2}}), item});
  ASSERT_FALSE(doc->IsError());
  EXPECT_EQ(doc->Dump(),
            "0003: \n"
            "  1209: Версия ФФД\n"
            "  [2]\n"
            "  1059: Предмет расчета\n"
            "    1030: Наименование предмета расчета\n"
            "    [Хлеб]\n"
            "    1043: Стоимость предмета расчета\n"
            "    [45.50]\n");
  // The argument is the indentation of the tag's own line, and children start two further in, at
  // 6. The item is also a child of doc, where it stood at 2, so the indentation comes from the
  // call and not from the tag.
  EXPECT_EQ(item->dump(4),
            "    1059: Предмет расчета\n"
            "      1030: Наименование предмета расчета\n"
            "      [Хлеб]\n"
            "      1043: Стоимость предмета расчета\n"
            "      [45.50]\n");
}

// ---- Description --------------------------------------------------------------------------

const std::string kHeader =
    "Наименование реквизита                       | Тэг  | Формат | Фикс. |  Длина  | Обяз  | Прим "
    "|  Ист.  | Повт ";
// The plus signs stand under the bars of the header. The cells are 45, 6, 8, 7, 9, 7, 6, 8 and 6
// characters wide, and the expected rows below are padded to these widths.
const std::string kRule =
    "---------------------------------------------+------+--------+-------+---------+-------+------"
    "+--------+------";

TEST_F(DescriptionTest, EntryOneWithItsThirtyFiveChildren) {
  const auto got = lines(Lookup(1).Description());
  // Two heading lines, the entry's own row and 35 children. The check must stop the test on
  // failure, because the fixed indices below would otherwise run past the end.
  ASSERT_EQ(got.size(), 2u + 1u + 35u);
  EXPECT_EQ(got[0], kHeader);
  EXPECT_EQ(got[1], kRule);
  EXPECT_EQ(got[2],
            "ОТЧЕТ О РЕГ.                                 |    1 |stlv    |       |    1024 |      "
            " |  ПЭ  | ККТ    |      ");
  // 1000: level 0, neither printed nor stored.
  EXPECT_EQ(got[3],
            "  Наименование документа                     | 1000 |string  |       |       0 |      "
            " |      | ККТ    |      ");
  // 1012: level 1, not stored.
  EXPECT_EQ(got[4],
            "  Дата, время                                | 1012 |unixtime| ДА    |       4 |   1* "
            " |  П   | ККТ    |      ");
  // 1209: level 3, not printed.
  EXPECT_EQ(got[5],
            "  Версия ФФД                                 | 1209 |byte    | ДА    |       1 |   3* "
            " |  Э   | ККТ    |      ");
  // 1009: level 2, printed and stored.
  EXPECT_EQ(got[7],
            "  Адрес расчетов                             | 1009 |string  |       |     256 |   2  "
            " |  ПЭ  | ККТ    |      ");
  // 1077 closes the list: from the drive.
  EXPECT_EQ(got.back(),
            "  ФПД                                        | 1077 |byte[]  | ДА    |       6 |   1* "
            " |  ПЭ  | ФН     |      ");
  // Starts after the headings and the entry's own row. Exactly two spaces before the name means
  // that each child is one level down and has a name: a nested list would indent by four, and a
  // nameless child would leave its cell blank.
  for (std::size_t i = 3; i < got.size(); ++i) {
    SCOPED_TRACE(got[i]);
    EXPECT_TRUE(got[i].starts_with("  ") && got[i][2] != ' ');
  }
}

TEST_F(DescriptionTest, AChildTheDictionaryLacksIsMarkedWithStars) {
  TagEntry record;
  // The record is filled by hand and not put into the dictionary, yet its own number is printed
  // without stars. What brings the stars is an empty name, as entries 3 and 1084 show below, which
  // are starred in their own listings.
  record.TagID = 5000;
  record.Name = "Проба";
  detail::SetType(record, "stlv");
  record.Length = 10;
  record.Fix = true;
  record.Source = tags::Source{3};
  // The flags belong to the place in the list, not to the child's entry, so 7777 still gets its
  // level 2 and its repeat mark although its type is blank and its length 0. NoStore takes away
  // the second letter of the ПЭ cell, leaving П for 1021.
  record.TagIDs = {
      tagDoc{.TagID = 7777, .Required = 2, .NoStore = false, .NoPrint = false, .Repeat = true},
      tagDoc{.TagID = 1021, .Required = 6, .NoStore = true, .NoPrint = false, .Repeat = false}};
  // Guards the premise: looking up a number the dictionary lacks gives an entry with an empty
  // name. If 7777 were ever added, this would fail first and say why.
  ASSERT_EQ(Lookup(7777).Name, "");
  EXPECT_EQ(record.Description(),
            kHeader + "\n" + kRule +
                "\n"
                "Проба                                        | 5000 |stlv    | ДА    |      10 |  "
                "     |  ПЭ  | Серв.  |      \n"
                "                                             |*7777*|        |       |       0 |  "
                " 2   |  ПЭ  | ККТ    | ДА   \n"
                "  Кассир                                     | 1021 |string  |       |      64 |  "
                " 6   |  П   | ККТ    |      \n");
}

TEST_F(DescriptionTest, ANameLongerThanTheColumnIsCutWithItsIndentation) {
  // 998's own name has 75 characters, its child 9998's 53.
  const auto doc = lines(Lookup(998).Description());
  ASSERT_EQ(doc.size(), 2u + 1u + 3u);
  // The cut counts characters, not bytes: these 45 Cyrillic letters, spaces and signs take more
  // than 45 bytes in UTF-8. For the child below, the two spaces of indentation use up part of the
  // cell and leave 43 characters of the name.
  EXPECT_EQ(doc[2],
            "Фискальный документ, который возвращается при|  998 |stlv    |       |    1024 |      "
            " |  ПЭ  | ККТ    |      ");
  EXPECT_EQ(doc[4],
            "  Номер фискального документа возвращаемый фу| 9998 |uint32  |       |       4 |      "
            " |  ПЭ  | ККТ    |      ");

  // 1084 has no name in the dictionary; its children's names are cut after 43 characters.
  const auto extra = lines(Lookup(1084).Description());
  ASSERT_EQ(extra.size(), 2u + 1u + 2u);
  EXPECT_EQ(extra[2],
            "                                             |*1084*|stlv    |       |     320 |      "
            " |  ПЭ  | ККТ    |      ");
  EXPECT_EQ(extra[3],
            "  Наименование дополнительного реквизита поль| 1085 |string  |       |      64 |      "
            " |  ПЭ  | ККТ    |      ");
}

TEST_F(DescriptionTest, ChildListsAreListedAtEveryDepth) {
  // 3 (unnamed) lists 1059, which lists 1214 first and 1223, which lists 1075 first.
  const auto got = lines(Lookup(3).Description());
  // All levels together: the row of entry 3 itself and 87 below it. In the indices that follow, 2
  // skips the headings and the second number counts rows from entry 3, so a container's first
  // child comes right after it: 1059 at 10 and 1214 at 11, then 1223 at 23 and 1075 at 24.
  ASSERT_EQ(got.size(), 2u + 88u);
  EXPECT_EQ(
      got[2],
      "                                             |*   3*|stlv    |       |    1024 |       "
      "|  ПЭ  | ККТ    |      ");
  EXPECT_EQ(
      got[2 + 10],
      "  Предмет расчета                            | 1059 |stlv    |       |    1024 |       "
      "|  ПЭ  | ККТ    | ДА   ");
  EXPECT_EQ(
      got[2 + 11],
      "    Признак способа расчета                  | 1214 |byte    | ДА    |       1 |   4   "
      "|  ПЭ  | ККТ    |      ");
  EXPECT_EQ(
      got[2 + 23],
      "    Данные агента                            | 1223 |stlv    |       |     512 |       "
      "|  ПЭ  | ФН     |      ");
  EXPECT_EQ(
      got[2 + 24],
      "      Телефон оператора перевода             | 1075 |string  |       |      19 |       "
      "|  ПЭ  | ККТ    |      ");
}

TEST_F(DescriptionTest, AContainerListingItselfStopsExpanding) {
  TagEntry loop;
  loop.TagID = 60001;
  loop.Name = "Петля";
  detail::SetType(loop, "stlv");
  loop.Length = 1;
  loop.TagIDs = {tagDoc{.TagID = 60001}};
  TagsDescription.emplace(60001, loop);
  const auto got = lines(loop.Description());
  // Taken out before the first assertion, so a failing ASSERT cannot leave the looping entry
  // behind. The rows in got are copies and do not need it any more.
  TagsDescription.erase(60001);
  // The record itself, then 32 nested copies at indentations 2, 4, ..., 64; the indentation
  // counts into the 45 characters of the name cell.
  ASSERT_EQ(got.size(), 2u + 1u + 32u);
  // Row 21 is indented by 2 × 21 = 42, which leaves 45 - 42 = 3 characters of the name. From row
  // 23 on, the indentation of 46 fills the cell alone, as in the last row. The number has five
  // digits and pushes the rest of the row one place to the right.
  EXPECT_EQ(got[2 + 21],
            std::string(42, ' ') +
                "Пет| 60001 |stlv    |       |       1 |       |  ПЭ  | ККТ    |      ");
  EXPECT_EQ(got.back(), std::string(45, ' ') +
                            "| 60001 |stlv    |       |       1 |       |  ПЭ  | ККТ    |      ");
}

}  // namespace
}  // namespace fn::tags
