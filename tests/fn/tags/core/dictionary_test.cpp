// Loading the dictionary: the shipped file, the checks of each entry, the version values.
#include <gtest/gtest.h>

#include <string>

#include "fn/tags/tags.h"
#include "platform/json_decode.h"
#include "platform/log.h"

namespace fn::tags {
namespace {

// Init with the shipped dictionary and no settings, for a register of serial number `serial`.
void initShipped(const std::string& serial = "") {
  // Cases below put entries of their own into this shared table. Emptying it first makes the count
  // and the lookups after Init depend on the shipped file alone.
  TagsDescription.clear();
  // The first argument is also the version that Tag1188Version gives when the serial number
  // matches no known one, so the version cases expect "3.5.66" for an empty serial.
  Init("3.5.66", false, common::kV1_05, {.serialNumber = serial});
}

// Every case leaves the shipped dictionary loaded, as the other tests of the program expect.
class TagsInit : public ::testing::Test {
 protected:
  // GoogleTest runs this even after a failed ASSERT has left the test body early, so a broken case
  // cannot hand its own small dictionary to the next test.
  void TearDown() override { initShipped(); }
};

TEST_F(TagsInit, TheShippedDictionaryLoadsWholeWithoutErrors) {
  // The capture has to exist before the load, because the lines checked below are written while
  // Init runs.
  platform::log::Capture log;
  initShipped();
  // Only a line that starts with "error " counts, not the word inside a message. The newline put
  // in front lets the very first line of the log match too.
  EXPECT_EQ(("\n" + log.Text()).find("\nerror "), std::string::npos) << log.Text();
  EXPECT_TRUE(log.Contains("info Init tags...")) << log.Text();
  EXPECT_TRUE(log.Contains("info Версия ФФД ПО 1.05, значения тегов 1209: 2, 1189: 2"))
      << log.Text();
  EXPECT_EQ(TagsDescription.size(), 168u);  // 167 entries and the pseudo-entry 0
  EXPECT_EQ(Tag1209Value(), 2);
  EXPECT_EQ(Tag1189Value(), 2);

  const TagEntry& report = Lookup(1);
  EXPECT_EQ(report.Name, "ОТЧЕТ О РЕГ.");
  EXPECT_EQ(report.TagType, "stlv");
  EXPECT_EQ(report.TagIDs.size(), 35u);
  EXPECT_EQ(Lookup(1000).Length, 0);  // the one entry without a length
  // Scripts are attached.
  EXPECT_FALSE(Lookup(1012).ankScript.empty());
  EXPECT_FALSE(Lookup(1021).checkAnkScript.empty());
  EXPECT_TRUE(Lookup(1048).ankScript.empty());
  // 1140 carries "title_sunc", which is no key of an entry: no title function.
  EXPECT_FALSE(Lookup(1140).TitleFunc);
  EXPECT_TRUE(Lookup(1139).TitleFunc);
  EXPECT_EQ(Lookup(1013).Source.String(), "ККТ");
  EXPECT_EQ(Lookup(1040).Source.String(), "ФН");
}

// Neither lookup fails, and both give an entry with an empty type. They differ in Value: the
// pseudo-entry 0 holds "ERROR", while an absent number gives a blank entry with no value at all.
TEST_F(TagsInit, LookupsOfZeroAndOfAnAbsentNumber) {
  initShipped();
  const TagEntry& zero = Lookup(0);
  EXPECT_EQ(zero.TagType, "");
  EXPECT_EQ(zero.Value, "ERROR");
  const TagEntry& absent = Lookup(4242);
  EXPECT_EQ(absent.TagID, 0);
  EXPECT_EQ(absent.TagType, "");
  EXPECT_EQ(absent.Name, "");
  EXPECT_TRUE(absent.Value.empty());
}

TEST_F(TagsInit, SourceTexts) {
  // Both sides of the valid range 0 to 3 are tried: -1 and 4 give the error text instead of
  // reading past the names.
  const std::pair<int, std::string> cases[] = {{0, "ККТ"},   {1, "ФН"},     {2, "ПКЗ"},
                                               {3, "Серв."}, {4, "ОШИБКА"}, {-1, "ОШИБКА"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(Source{v}.String(), text) << v;
  EXPECT_EQ(TagID(1041).Uint16(), 1041);
  // Only the low 16 bits survive: 65543 - 65536 = 7.
  EXPECT_EQ(TagID(65536 + 7).Uint16(), 7);
}

TEST_F(TagsInit, EachEntryIsCheckedAndABadOneLeftOut) {
  struct Case {
    const char* name;
    // Has to open with the "tag" member, written without spaces, because the loop below cuts the
    // number out at a fixed offset.
    std::string entry;  // one JSON object
    // Independent of `logged`: an stlv without tags is reported as an error and still kept, and a
    // skipped entry is left out without a word.
    bool loaded;
    std::string logged;  // expected error line ("" for none)
  };
  // Most refusals remove or add one member of an otherwise good entry. The skipped entry has no
  // type, length or format and still logs no error, so skipping has to be decided before those
  // checks. Tag 1139 needs a title even without "title_func", because a title function is
  // registered for its number; 1140 has none, so asking for one is refused.
  const Case cases[] = {
      {"tag 1000 needs no length", R"({"tag":1000,"type":"string","format":"%s"})", true, ""},
      {"no length", R"({"tag":1009,"type":"string","format":"%s"})", false,
       "error Tag 1009 has zero length"},
      {"no type", R"({"tag":1009,"length":5,"format":"%s"})", false, "error Tag 1009 has no type"},
      {"empty container kept", R"({"tag":1059,"type":"stlv","length":10,"format":"%s"})", true,
       "error Tag 1059 has type 'stlv', but has empty tags list"},
      {"no format", R"({"tag":1009,"type":"string","length":5})", false,
       "error Tag 1009 has empty format"},
      {"noformat needs no format",
       R"({"tag":1001,"type":"byte","length":1,"noformat":true,"title":"A"})", true, ""},
      {"func and noformat",
       R"({"tag":1162,"type":"byte[]","length":5,"func":true,"noformat":true})", false,
       "error Tag 1162 has format func and noformat attribute"},
      {"func without a function",
       R"({"tag":1009,"type":"string","length":5,"format":"%s","func":true})", false,
       "error Tag 1009 has format func, but format func not implemented"},
      {"func with a script",
       R"({"tag":1009,"type":"string","length":5,"format":"%s","func":true,"ank":"1008.ank"})",
       true, ""},
      {"func of 1162", R"({"tag":1162,"type":"byte[]","length":5,"format":"%s","func":true})", true,
       ""},
      {"title func outside the 21",
       R"({"tag":1140,"type":"money","length":8,"format":"%s","title":"T","title_func":true})",
       false, "error Tag 1140 has title format func, but title format func not implemented"},
      {"title func without a title",
       R"({"tag":1139,"type":"money","length":8,"format":"%s","title_func":true})", false,
       "error Tag 1139 has no title, bat title format func implemented"},
      {"a counter with a title function needs a title",
       R"({"tag":1139,"type":"money","length":8,"format":"%s"})", false,
       "error Tag 1139 has no title, bat title format func implemented"},
      {"missing script", R"({"tag":1009,"type":"string","length":5,"format":"%s","ank":"x.ank"})",
       false, "error Error reading ank file x.ank for tag 1009"},
      {"missing check script",
       R"({"tag":1009,"type":"string","length":5,"format":"%s","check_ank":"y.ank"})", false,
       "error Error reading check ank file y.ank for tag 1009"},
      {"missing title script",
       R"({"tag":1009,"type":"string","length":5,"format":"%s","title_ank":"z.ank"})", false,
       "error Error reading title ank file z.ank for tag 1009"},
      {"skipped silently", R"({"tag":1009,"skip":true})", false, ""},
      {"deprecated is said at debug level",
       R"({"tag":1009,"type":"string","length":5,"format":"%s","deprecated":true})", true,
       "debug Tag 1009 marked as deprecated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Many cases share the number 1009. Without this, the entry kept by "func with a script" would
    // still be found in "missing script", which expects none.
    TagsDescription.clear();
    platform::log::Capture log;
    // The load succeeds even when its only entry is refused: a bad entry is a matter for the log,
    // and only unreadable text makes the call fail.
    ASSERT_TRUE(detail::LoadDictionary("[" + c.entry + "]", false).has_value());
    // The opening {"tag": is seven characters long, so the rest starts with the digits, and stoi
    // stops at the comma: 1059,"type"... gives 1059.
    const int id = std::stoi(c.entry.substr(7));
    EXPECT_EQ(TagsDescription.contains(id), c.loaded);
    if (c.logged.empty()) {
      // Stricter than the first test: the word may not appear anywhere in the log, not just at the
      // start of a line.
      EXPECT_EQ(log.Text().find("error"), std::string::npos) << log.Text();
    } else {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    // The table was emptied above, so the pseudo-entry must come from the load itself, also when
    // the real entry was refused.
    EXPECT_EQ(Lookup(0).Value, "ERROR");
  }
}

TEST_F(TagsInit, AssetsAreFoundByEitherSlash) {
  auto forward = Asset("tags/v1_05/scripts/1008.ank");
  ASSERT_TRUE(forward.has_value());
  // Compares the whole results. The ASSERT before it matters, since two failed lookups with equal
  // errors could otherwise pass as equal.
  EXPECT_EQ(Asset("tags\\v1_05\\scripts\\1008.ank"), forward);
  EXPECT_EQ(Asset("tags/v1_05/scripts/none.ank").error().Message(),
            "Asset tags/v1_05/scripts/none.ank not found");
  auto dictionary = Asset("tags/v1_05/tags/tags_v1_05.json");
  ASSERT_TRUE(dictionary.has_value());
  EXPECT_TRUE(dictionary->starts_with("["));
}

TEST_F(TagsInit, ABadDictionaryTextIsAnError) {
  TagsDescription.clear();
  // The first text breaks off in the middle of an entry. The second is valid JSON, but an object
  // where a list of entries is required.
  EXPECT_FALSE(detail::LoadDictionary("[{\"tag\":", false).has_value());
  EXPECT_FALSE(detail::LoadDictionary("{\"tag\":1}", false).has_value());
}

TEST_F(TagsInit, NotSendTag1212MarksEveryListing) {
  TagsDescription.clear();
  // The second argument switches the marking on. It reaches 1212 in every container that lists it,
  // wherever it stands: index 1 in 1059 and index 0 in 3. Its neighbour 1030 and its own
  // "required" value stay as written.
  ASSERT_TRUE(detail::LoadDictionary(R"([
      {"tag":1059,"type":"stlv","length":10,"format":"%s","tags":[{"tag":1030},{"tag":1212}]},
      {"tag":3,"type":"stlv","length":10,"format":"%s","tags":[{"tag":1212,"required":1}]}])",
                                     true)
                  .has_value());
  EXPECT_FALSE(Lookup(1059).TagIDs[0].NoStore);
  EXPECT_TRUE(Lookup(1059).TagIDs[1].NoStore);
  EXPECT_TRUE(Lookup(3).TagIDs[0].NoStore);
  EXPECT_EQ(Lookup(3).TagIDs[0].Required, 1);

  // Through Init, from the settings cell.
  initShipped();
  // With default settings the flag stays off. The reload has also replaced the two small entries
  // above, so this reads the shipped list of 1059.
  EXPECT_FALSE(findTagInDocList(1212, Lookup(1059).TagIDs)->NoStore);
}

TEST_F(TagsInit, TheRegisterVersionComesFromTheSerialNumber) {
  // The match may stand anywhere in the serial: 472 is found at index 3 in the second and at index
  // 6 in the third. The second has 472 before 471 and still gives "002", so the order of the known
  // numbers decides, not their place in the serial.
  const std::pair<std::string, std::string> cases[] = {
      {"00000000000471001234", "002"},
      {"00047200000471000000", "002"},  // both numbers: the first in the list wins
      {"12300047200456789012", "001"},
      {"00047500000000000000", "001"},
      {"00047600000000000000", "3.5.66"},
      {"", "3.5.66"},
  };
  for (const auto& [serial, version] : cases) {
    SCOPED_TRACE(serial);
    // The version is worked out during Init, so each serial needs a full load of its own.
    initShipped(serial);
    EXPECT_EQ(Tag1188Version(), version);
  }
}

TEST_F(TagsInit, FormatFunctions) {
  InitFormat();
  EXPECT_EQ(formatFunc.size(), 1u);
  EXPECT_TRUE(formatFunc.contains(1162));
  EXPECT_EQ(titleFormatFunc.size(), 21u);
  for (int id : {1134, 1155, 1183, 1184, 1201}) EXPECT_TRUE(titleFormatFunc.contains(id)) << id;
  EXPECT_FALSE(titleFormatFunc.contains(1140));
  // A title function must cope with a tag that has no value, and gives an empty title for it.
  EXPECT_EQ(titleFormatFunc.at(1134)(Tag{}), "");

  // The function of 1162 is the product code's (its cases: Format1162Test in the printing
  // tests).
  TagEntry entry;
  detail::SetType(entry, "byte[]");
  Tag t(entry);
  // The last six bytes are read as a big-endian number: 0x3039 = 12345. The first two leave no
  // trace in the text, and neither do the leading zeros.
  t.Value = std::vector<std::uint8_t>{0x45, 0x08, 0, 0, 0, 0, 0x30, 0x39};
  EXPECT_EQ(formatFunc.at(1162)(t), "12345");
}

}  // namespace
}  // namespace fn::tags

namespace fn::tags {
namespace {

// The dictionary reader gives what the general JSON decoding gives, on the shipped file and on
// texts that test its rules.
TEST(ReadDictionary, GivesWhatTheGeneralDecodingGives) {
  auto text = Asset("tags/v1_05/tags/tags_v1_05.json");
  ASSERT_TRUE(text.has_value());
  // Besides the shipped file, the texts try keys in other letter case, unknown members with nested
  // values, nulls, an empty object and an empty list.
  const std::string texts[] = {
      *text,
      R"([{"TAG":5,"Name":"a","unknown":{"x":[1,{"y":2}]},"tags":[{"tag":1,"Required":3,"noStore":true}]}])",
      R"([{"tag":7,"title":null,"tags":null,"length":12,"big":false}, {}])",
      R"([{"tag":1,"doc":"КАССОВЫЙ ЧЕК","_name":[1,2],"title_sunc":true,"type":"stlv"}])",
      R"([])",
  };
  for (const auto& t : texts) {
    // The first text is the whole shipped file, so the trace shows only its beginning.
    SCOPED_TRACE(t.substr(0, 80));
    auto general = platform::FromJSON<std::vector<TagEntry>>(t);
    auto read = detail::ReadDictionary(t);
    ASSERT_TRUE(general.has_value()) << general.error().Message();
    ASSERT_TRUE(read.has_value()) << read.error().Message();
    // Entries are compared through their JSON form, so a difference shows up as readable text in
    // the failure message.
    EXPECT_EQ(platform::EncodeJSON(*read), platform::EncodeJSON(*general));
    EXPECT_EQ(read->size(), general->size());
  }
}

TEST(ReadDictionary, RefusesWhatTheGeneralDecodingRefuses) {
  // Covers values of the wrong kind, a fraction and a number too large for a 32-bit integer, a
  // wrong outer shape, text that ends early or goes on after the list, and no text at all.
  const std::string texts[] = {
      R"([{"tag":"1"}])",
      R"([{"length":1.5}])",
      R"([{"fix":1}])",
      R"([{"tags":{"tag":1}}])",
      R"([{"tags":[{"tag":true}]}])",
      R"([{"name":["a"]}])",
      R"([{"tag":99999999999}])",
      R"({"tag":1})",
      R"([1])",
      R"([{"tag":1},)",
      R"([{"tag":1}] x)",
      "",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    // Checks the premise of the list: a text that the general decoding accepts does not belong
    // here.
    EXPECT_FALSE(platform::FromJSON<std::vector<TagEntry>>(t).has_value());
    auto read = detail::ReadDictionary(t);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().Message().starts_with("json: ")) << read.error().Message();
  }
}

}  // namespace
}  // namespace fn::tags
