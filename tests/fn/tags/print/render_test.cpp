// Printing tag trees: the line of one tag (title, value, format, combine, big), the lines of a
// container, the emptiness rules, the product code and bit-mask texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fn/tags/tags.h"
#include "print_fixture.h"

namespace fn::tags::testing {
namespace {

using kxtypes::fixed::Money;
using Bytes = std::vector<std::uint8_t>;

// Small trees built with the fixture's helpers are printed and compared with exact texts, either
// through Render, which gives a tag's full text, or through formatSTLV, which gives only the lines
// of a container's children. What has already been printed, joined or held back is recorded in a
// RenderPass for as long as that object lives, so the order of Render calls matters inside one.
// The dictionary is shared by the process, and a test that reloads it has to put it back. The
// product code and bit-mask functions are called directly, without the fixture.
class RenderTest : public Printing {};

TEST_F(RenderTest, LineOfOneTag) {
  struct Case {
    std::string name;
    TagPtr tag;
    std::string want;
  };
  // Some values traced: 5 is binary 101, so the script names reasons 1 and 3. The twelve digits of
  // 1017 are cut to ten. The text of 1041 is cut to 16 characters, two Cyrillic letters and 14
  // digits; counting UTF-8 bytes would lose two more digits.
  const std::vector<Case> cases = {
      {"money with title and tilde format", tag(9997, {Money(150)}), "СДАЧА\t~1.50"},
      {"suppressed money at zero", tag(9997, {Money(0)}), ""},
      {"flag set prints its title alone", tag(1108, {std::uint8_t{1}}), "ККТ ДЛЯ ИНТЕРНЕТ"},
      {"flag clear is suppressed", tag(1108, {std::uint8_t{0}}), ""},
      {"big line", tag(1020, {Money(12345)}), "##BIG##ИТОГ\t~123.45"},
      {"text cut to its precision, padding trimmed", tag(1017, {std::string("770123456012")}),
       "ИНН ОФД\t7701234560"},
      {"precision counts characters", tag(1041, {std::string("ФН99999912345678901")}),
       "ФН\tФН99999912345678"},
      {"zero-filled with a suffix", tag(1213, {std::uint16_t{7}}), "РЕСУРС КЛЮЧЕЙ\t007 ДН"},
      {"counter title from its stub starts with a tab", tag(1134, {std::uint32_t{7}}), "\t7"},
      {"script value with a title", tag(1205, {std::uint32_t{5}}), "ИЗМ.СВЕД.О ККТ\t1,3"},
      {"script giving an empty text leaves the title and a tab", tag(1055, {std::uint8_t{0}}),
       "СНО\t"},
      {"product code through the built-in function", tag(1162, {Bytes{0x52, 0x46, 'A', 'B', 'C'}}),
       "КТ\tABC"},
      {"suppressed empty product code", tag(1162, {Bytes{0x00, 0x00}}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An error tag stops the test, as its text would say nothing about formatting; a wrong text
    // below lets the remaining cases run.
    ASSERT_FALSE(c.tag->IsError()) << c.tag->IsError()->Message();
    EXPECT_EQ(c.tag->Render(), c.want);
  }
}

TEST_F(RenderTest, SpecialTags) {
  EXPECT_EQ(Render(nullptr), "Tag is <nil>");

  // Made from the dictionary entry alone, not through newTag, so no value was ever put in. That is
  // reported in words, unlike an empty value.
  auto noValue = std::make_shared<Tag>(Lookup(1048));
  EXPECT_EQ(noValue->Render(), "Value in tag 1048 is empty");

  // A tag prints once in a pass; a pass of its own prints it again.
  auto once = tag(1020, {Money(100)});
  {
    // The pass remembers what it printed until the end of this block, which is why the second
    // Render inside it gives nothing.
    const RenderPass pass;
    EXPECT_EQ(once->Render(), "##BIG##ИТОГ\t~1.00");
    EXPECT_TRUE(pass.Rendered(*once));
    EXPECT_EQ(once->Render(), "");
  }
  EXPECT_EQ(once->Render(), "##BIG##ИТОГ\t~1.00");
}

TEST_F(RenderTest, CombinedSiblingJoinsTheLine) {
  auto fd = tag(9998, {std::uint32_t{123}});
  auto fp = tag(9999, {std::uint32_t{45}});
  auto doc = container(999, {tag(1012, {at(2024, 3, 7, 9, 5)}), fd, fp});
  {
    const RenderPass pass;
    // Printing the first tag pulls its sibling into the same line after a tab, with 45 zero-filled
    // to ten digits. This call has to come before the sibling's own Render, which then finds
    // itself already printed.
    EXPECT_EQ(fd->Render(), "ФД: 123\tФП: 0000000045");
    EXPECT_EQ(fp->Render(), "");
    EXPECT_TRUE(pass.Joined(*fp));
    EXPECT_TRUE(pass.NoPrint(*fp));
  }
  // The tree is as it was: alone, the sibling prints its own line.
  EXPECT_EQ(fp->Render(), "ФП\t0000000045");

  // Without a parent the line stays as it is.
  auto alone = tag(9998, {std::uint32_t{5}});
  // With no sibling to look for, neither the tab nor a second part is added.
  EXPECT_EQ(alone->Render(), "ФД: 5");
}

TEST_F(RenderTest, ContainerLines) {
  // Document 999: its title, then its children in list order, then the fixed lines (the
  // children's text ends in a line break and the format adds one, hence the empty line).
  auto doc = container(999, {tag(9999, {std::uint32_t{45}}), tag(9998, {std::uint32_t{123}}),
                             tag(1012, {at(2024, 3, 7, 9, 5)})});
  // One pass spans both Render calls below, so the document counts as printed by the second.
  const RenderPass pass;
  const std::string text = doc->Render();
  // The children were given as 9999, 9998, 1012 but print in the dictionary's order: the time
  // beside the title, then 9998 with 9999 joined to it.
  EXPECT_EQ(text,
            "ФИСКАЛЬНЫЙ ДОКУМЕНТ\t07-03-24 09:05\nФД: 123\tФП: 0000000045\n\n"
            "ДОКУМЕНТ НОРМАЛЬНО СФОРМИРОВАН,\nНО ПРИ ПОЛУЧЕНИЯ ДОКУМЕНТА\nИЗ АРХИВА ПРОИЗОШЛА "
            "ОШИБКА\nВОЗМОЖНО ТРЕБУЕТСЯ ПОВТОРНАЯ ПЕЧАТЬ\nФИСКАЛЬНОГО ДОКУМЕНТА");
  EXPECT_EQ(doc->Render(), "");
}

TEST_F(RenderTest, ChildListFlagsAndUnlistedChildren) {
  // In a receipt 1209 is listed "noprint"; an item's 1084 is printed by the item's script.
  auto receipt = container(
      3, {tag(1209, {std::uint8_t{2}}), tag(1020, {Money(500)}), tag(1031, {Money(500)})});
  {
    const RenderPass pass;
    // Only the children's lines come back, each ended by a line break; the receipt's own title is
    // not among them.
    const std::string lines = receipt->formatSTLV();
    EXPECT_EQ(lines, "##BIG##ИТОГ\t~5.00\nНАЛИЧНЫМИ\t~5.00\n");
    // The child has a value, 2, so it is the list's flag and not emptiness that kept it out.
    EXPECT_TRUE(pass.NoPrint(*receipt->FindFirst(1209)));
  }

  // A child the list does not name (only an error tag can get there) prints after "*".
  auto bare = container(1084, {tag(1085, {std::string("Цвет")})});
  auto stray = tag(1086, {std::string("красный")});
  // Pushed straight into the value, past the construction by newTag, to get a child there that the
  // list does not name.
  std::get<TagList>(bare->Value).push_back(tag(1020, {Money(1)}));
  EXPECT_EQ(bare->formatSTLV(), "Цвет\n*##BIG##ИТОГ\t~0.01\n");
  // A tag whose value is a text has no children to list, so the result is empty though the tag is
  // not.
  EXPECT_EQ(tag(1048, {std::string("x")})->formatSTLV(), "");
}

TEST_F(RenderTest, DumpOnlyOnDocuments) {
  // This replaces the dictionary for the whole process, not just for this test.
  loadDictionary(/*dumpDocs=*/true);
  auto item = container(1059, {tag(1030, {std::string("Хлеб")}), tag(1043, {Money(100)})});
  auto doc = container(1, {tag(1048, {std::string("ООО Ромашка")})});
  const std::string docText = doc->formatSTLV();
  // The dump follows its heading with the tag number filled to four digits, so document 1 shows as
  // 0001.
  EXPECT_NE(docText.find("\nDUMP:\n0001: ОТЧЕТ О РЕГ."), std::string::npos) << docText;
  const std::string itemText = item->formatSTLV();
  EXPECT_EQ(itemText.find("DUMP:"), std::string::npos) << itemText;
  // The fixture loads the dictionary once per suite, not per test, so without this line later
  // tests would print dumps. The checks above are EXPECT, not ASSERT, so that a failure still gets
  // here.
  loadDictionary(false);
}

TEST_F(RenderTest, IsEmptyByType) {
  struct Case {
    std::string name;
    TagPtr tag;
    bool empty;
  };
  // Edges worth keeping: half a second still counts as no time, and two leading zero bytes mean
  // empty for 1162 only, where a single zero byte does not. A container is as empty as its
  // children, and an error tag is never empty.
  const std::vector<Case> cases = {
      {"byte 0", tag(1108, {std::uint8_t{0}}), true},
      {"byte 1", tag(1108, {std::uint8_t{1}}), false},
      {"uint32 0", tag(1040, {std::uint32_t{0}}), true},
      {"money 0", tag(1020, {Money(0)}), true},
      {"money 1", tag(1020, {Money(1)}), false},
      {"qty 0", tag(1023, {qty(0, 0)}), true},
      {"qty 0.001", tag(1023, {qty(1, -3)}), false},
      {"empty text", tag(1048, {std::string()}), true},
      {"text", tag(1048, {std::string("a")}), false},
      {"no bytes", tag(1077, {Bytes{}}), true},
      {"1162 kind 00 00", tag(1162, {Bytes{0, 0, 1}}), true},
      {"other bytes starting 00 00", tag(1077, {Bytes{0, 0, 1}}), false},
      {"1162 single zero byte", tag(1162, {Bytes{0}}), false},
      {"time 0", tag(1012, {TimePoint{}}), true},
      {"time 0.5 s", tag(1012, {TimePoint{std::chrono::milliseconds{500}}}), true},
      {"time 1 min", tag(1012, {TimePoint{std::chrono::minutes{1}}}), false},
      {"container without children", container(1084, {}), true},
      {"container of empty children", container(1084, {tag(1085, {std::string()})}), true},
      {"container with a value", container(1084, {tag(1085, {std::string("x")})}), false},
      {"error tag", ErrorTag(nullptr, platform::Error("x")), false},
  };
  // There is no check for errors here because one case is an error tag on purpose.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tag->IsEmpty(), c.empty);
  }
}

TEST(Format1162Test, ProductCodes) {
  struct Case {
    Bytes value;
    std::string want;
  };
  // The first two bytes choose the form. After 52 46 or C5 14 the rest is text. After 45 08 come
  // six big-endian bytes, so 30 39 at the end gives 0x3039 = 12345. After 44 4D the six-byte
  // number is followed by a text whose first character is dropped: 7 and SN1 give 7-N1. Too few
  // bytes give a numbered refusal, and a lone byte prints as hex.
  const std::vector<Case> cases = {
      {{}, ""},
      {{0x7F}, "7F"},
      {{0x00, 0x00}, ""},
      {{0x52, 0x46, 'A', 'B', 'C'}, "ABC"},
      {{0xC5, 0x14, 'x'}, "x"},
      {{0x12, 0x34, 0x56}, "НЕ РАСПОЗНАН"},
      {{0x45, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, "256"},
      {{0x45, 0x08, 0, 0, 0, 0, 0x30, 0x39}, "12345"},
      {{0x45, 0x08, 0x01}, "НЕ РАСПОЗНАН 1"},
      {{0x45, 0x08, 0, 0}, "НЕ РАСПОЗНАН 1"},
      {{0x44, 0x4D, 1, 2, 3, 4, 5, 6}, "НЕ РАСПОЗНАН 3"},
      {{0x44, 0x4D, 0, 0, 0, 0, 0, 1}, "НЕ РАСПОЗНАН 3"},
      {{0x44, 0x4D, 0, 0, 0, 0, 0, 7, 'S', 'N', '1'}, "7-N1"},
      {{0x44, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 'X', 'Y', 'Z'}, "256-YZ"},
  };
  for (const auto& c : cases) {
    TagEntry entry;
    // The number is all the entry gets; no dictionary is loaded for this test.
    entry.TagID = 1162;
    Tag t(entry);
    t.Value = c.value;
    EXPECT_EQ(format1162(t), c.want) << ::testing::PrintToString(c.value);
  }
}

TEST(BitMaskTest, SetBitsInOrder) {
  const std::vector<std::string> abc = {"A", "B", "C"};
  // Bit 0 stands for the first name: 5 is binary 101, which picks A and C.
  EXPECT_EQ(bitMask(5, ", ", abc), "A, C");
  EXPECT_EQ(bitMask(0, ", ", abc), "");
  EXPECT_EQ(bitMask(0xFF, ",", abc), "A,B,C");  // bits beyond the list are ignored
  EXPECT_EQ(byteBitMask(2, ",", abc), "B");
  // Bits 0 and 31 are set; the list has no name for the upper one.
  EXPECT_EQ(uint32BitMask(0x80000001U, ",", abc), "A");
  const std::vector<std::string> padded = {" A ", "B,,"};
  // Spaces and commas are trimmed from the ends of the joined text, not from each name: " A  B,,"
  // becomes "A  B" with both inner spaces kept.
  EXPECT_EQ(bitMask(3, " ", padded), "A  B");
}

}  // namespace
}  // namespace fn::tags::testing
