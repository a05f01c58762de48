// Checks the compiled-in tag dictionary of format 1.05 (tags_v1_05.json) as data: its shape, the
// keys it may use, and the figures that the rest of the tag layer relies on (entry order, types,
// child lists, script names and the texts that are easy to get wrong). The expected figures below
// are written out by hand from the published tag list and the printing layout, never read back
// from the file itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/build_paths.h"

#ifndef KX_TAGS_JSON
#error "KX_TAGS_JSON must name the dictionary file"
#endif

namespace {

using nlohmann::json;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// Parses the dictionary file once per program and checks it as plain JSON, without going through
// the loader. Dictionary() keeps the parsed value in a static, and ByTag() keeps an index of
// pointers into it. Before each test the fixture's SetUp makes sure that the file is an array of
// objects with integer numbers, and the test bodies read e["tag"] without a guard on that ground.
// The tests go from the order and count of entries to keys, child lists and single texts,
// comparing the file with tables written in the code.
const json& Dictionary() {
  static const json dict = [] {
    std::ifstream in(testsupport::FromExecutable(KX_TAGS_JSON), std::ios::binary);
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw.
    // is_array() is false for it, which SetUp turns into a failure that shows the path.
    return json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return dict;
}

// Entries by number; an absent number maps to nothing.
const std::map<int, const json*>& ByTag() {
  // Built on first use. The pointers stay valid because the array they point into is static and
  // const.
  static const std::map<int, const json*> index = [] {
    std::map<int, const json*> out;
    if (!Dictionary().is_array()) return out;
    for (const json& e : Dictionary()) {
      // Malformed entries are passed over, as SetUp reports them. emplace keeps the first entry of
      // a repeated number, so a duplicate shows as an index smaller than the array.
      if (e.is_object() && e.contains("tag") && e["tag"].is_number_integer())
        out.emplace(e["tag"].get<int>(), &e);
    }
    return out;
  }();
  return index;
}

class DictionaryData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dictionary().is_array())
        << "cannot read a JSON array from " << testsupport::FromExecutable(KX_TAGS_JSON);
    for (const json& e : Dictionary()) {
      ASSERT_TRUE(e.is_object()) << e.dump();
      ASSERT_TRUE(e.contains("tag") && e["tag"].is_number_integer()) << e.dump();
    }
  }

  // The entry with this number; a failure and a null value when the dictionary lacks it.
  static const json& Entry(int tag) {
    // Returned by reference, so it has to outlive the call.
    static const json none;
    auto it = ByTag().find(tag);
    if (it == ByTag().end()) {
      // ASSERT macros need a function returning void and cannot be used here. The failure is
      // recorded and the caller goes on with null.
      ADD_FAILURE() << "no entry " << tag;
      return none;
    }
    return *it->second;
  }

  // Lists the child numbers in file order and leaves out their flags. A child without a number
  // appears as -1 and so breaks a comparison; an absent entry or list gives an empty result.
  static std::vector<int> ChildNumbers(int tag) {
    std::vector<int> out;
    const json& e = Entry(tag);
    if (!e.is_object() || !e.contains("tags")) return out;
    for (const json& c : e["tags"]) out.push_back(c.value("tag", -1));
    return out;
  }
};

// ---------------------------------------------------------------------------------------------
// Shape and order

TEST_F(DictionaryData, DocumentsComeFirstThenFieldTagsInAscendingOrder) {
  const std::vector<int> documents = {1, 11, 2, 21, 3, 31, 4, 41, 5, 6, 7, 998, 999};
  const std::vector<int> trailing = {9994, 9995, 9996, 9997, 9998, 9999};

  std::vector<int> numbers;
  for (const json& e : Dictionary()) numbers.push_back(e["tag"].get<int>());
  // Fatal, because the slices below step 13 entries from the front and 6 from the back and would
  // leave a shorter array.
  ASSERT_EQ(numbers.size(), 167u);

  EXPECT_THAT(std::vector<int>(numbers.begin(), numbers.begin() + 13), ElementsAreArray(documents));
  EXPECT_THAT(std::vector<int>(numbers.end() - 6, numbers.end()), ElementsAreArray(trailing));

  const std::vector<int> fields(numbers.begin() + 13, numbers.end() - 6);
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.front(), 1000);
  EXPECT_EQ(fields.back(), 1233);
  // Strictly less, so a repeated number fails as well as one out of place. The position shown is
  // the zero-based one in the whole file: i = 1 is position 14.
  for (std::size_t i = 1; i < fields.size(); ++i) {
    EXPECT_LT(fields[i - 1], fields[i]) << "at position " << 13 + i;
  }
  EXPECT_EQ(ByTag().size(), 167u) << "some number occurs twice";
}

TEST_F(DictionaryData, CountsEntriesPerValueType) {
  // The counts add up to 167, so a new entry means changing a figure here as well as the total in
  // the order test.
  const std::map<std::string, int> expected = {
      {"byte", 29},   {"byte[]", 3}, {"money", 39},  {"qty", 1},      {"stlv", 31},
      {"string", 44}, {"uint16", 1}, {"uint32", 16}, {"unixtime", 3},
  };
  std::map<std::string, int> counted;
  // An unexpected type gets a bucket of its own, and an entry without a type falls under "(none)";
  // either is an extra key that makes the maps differ.
  for (const json& e : Dictionary()) ++counted[e.value("type", std::string("(none)"))];
  EXPECT_EQ(counted, expected);
}

TEST_F(DictionaryData, ContainersHaveTheirChildCounts) {
  const std::map<int, std::size_t> expected = {
      {1, 35},    {11, 38},   {2, 21},    {21, 18},   {3, 52},   {31, 31},   {4, 52},    {41, 31},
      {5, 26},    {6, 15},    {7, 8},     {998, 3},   {999, 3},  {1059, 22}, {1068, 1},  {1084, 2},
      {1129, 13}, {1130, 13}, {1131, 13}, {1132, 13}, {1133, 3}, {1145, 14}, {1146, 14}, {1157, 6},
      {1158, 6},  {1174, 3},  {1194, 6},  {1223, 7},  {1224, 2}, {1232, 2},  {1233, 2},
  };
  // A number written twice in the table would be dropped silently by the map, so its size is
  // checked first. 31 is also the stlv count in the test above.
  ASSERT_EQ(expected.size(), 31u);

  std::map<int, std::size_t> found;
  for (const json& e : Dictionary()) {
    const int tag = e["tag"].get<int>();
    const bool container = e.value("type", std::string()) == "stlv";
    // Works in both directions: a container without a list fails, and so does a list on a plain
    // value.
    EXPECT_EQ(container, e.contains("tags"))
        << "entry " << tag << ": a child list belongs to stlv entries only";
    // A list that is not an array counts as 0, a figure that no expected row has.
    if (container) found[tag] = e.contains("tags") && e["tags"].is_array() ? e["tags"].size() : 0;
  }
  EXPECT_EQ(found, expected);
}

// ---------------------------------------------------------------------------------------------
// Keys and values

enum class Kind { Integer, Text, Boolean, List };

TEST_F(DictionaryData, EntriesUseOnlyKnownKeysWithTheirValueKinds) {
  // Names are matched exactly, so a misspelt key fails unless it is listed here, as title_sunc is.
  const std::map<std::string, Kind> known = {
      {"tag", Kind::Integer},
      {"name", Kind::Text},
      {"type", Kind::Text},
      {"format", Kind::Text},
      {"title", Kind::Text},
      {"fix", Kind::Boolean},
      {"length", Kind::Integer},
      {"func", Kind::Boolean},
      {"title_func", Kind::Boolean},
      {"noformat", Kind::Boolean},
      {"tags", Kind::List},
      {"source", Kind::Integer},
      {"suppress", Kind::Boolean},
      {"skip", Kind::Boolean},
      {"ank", Kind::Text},
      {"notab", Kind::Boolean},
      {"combine", Kind::Integer},
      {"big", Kind::Boolean},
      {"regexp", Kind::Text},
      {"check_ank", Kind::Text},
      {"title_ank", Kind::Text},
      {"script_name", Kind::Text},
      {"deprecated", Kind::Boolean},
      // Carried for people reading the file; the loader ignores them.
      {"doc", Kind::Text},
      {"_name", Kind::Text},
      {"title_sunc", Kind::Boolean},
  };
  for (const json& e : Dictionary()) {
    const int tag = e["tag"].get<int>();
    for (const auto& [key, value] : e.items()) {
      SCOPED_TRACE("entry " + std::to_string(tag) + ", key \"" + key + "\"");
      auto it = known.find(key);
      if (it == known.end()) {
        // Recorded without ending the test, so one run also reports stray keys further on.
        ADD_FAILURE() << "unknown key";
        continue;
      }
      switch (it->second) {
        case Kind::Integer:
          EXPECT_TRUE(value.is_number_integer()) << value.dump();
          break;
        case Kind::Text:
          EXPECT_TRUE(value.is_string()) << value.dump();
          break;
        case Kind::Boolean:
          EXPECT_TRUE(value.is_boolean()) << value.dump();
          break;
        case Kind::List:
          EXPECT_TRUE(value.is_array()) << value.dump();
          break;
      }
    }
  }
}

TEST_F(DictionaryData, ChildEntriesUseOnlyChildKeysAndNameExistingTags) {
  const std::set<std::string> flags = {"nostore", "noprint", "repeat"};
  for (const json& e : Dictionary()) {
    if (!e.contains("tags") || !e["tags"].is_array()) continue;
    const int parent = e["tag"].get<int>();
    // Fresh for each parent: a child may occur in several lists but only once in each.
    std::set<int> seen;
    for (const json& c : e["tags"]) {
      SCOPED_TRACE("child list of " + std::to_string(parent) + ": " + c.dump());
      ASSERT_TRUE(c.is_object());
      ASSERT_TRUE(c.contains("tag") && c["tag"].is_number_integer());
      const int child = c["tag"].get<int>();
      EXPECT_TRUE(ByTag().contains(child)) << "child " << child << " has no entry";
      EXPECT_TRUE(seen.insert(child).second) << "child " << child << " listed twice";
      for (const auto& [key, value] : c.items()) {
        if (key == "tag") continue;
        if (key == "required") {
          // get<int> would cut a fraction off, so the kind is checked before the range.
          ASSERT_TRUE(value.is_number_integer());
          EXPECT_GE(value.get<int>(), 0);
          EXPECT_LE(value.get<int>(), 7);
        } else if (flags.contains(key)) {
          // A flag is either true or absent; "repeat": false fails here.
          EXPECT_EQ(value, json(true)) << key << " is written only when set";
        } else {
          ADD_FAILURE() << "unknown key \"" << key << "\"";
        }
      }
    }
  }
}

// Titles and formats: present with text, present but empty, or absent are three different things.
const std::vector<int> kEmptyTitles = {3,    1177, 1178, 1179, 1191, 1192, 1194, 1197, 1198, 1199,
                                       1200, 1206, 1209, 1212, 1222, 1223, 1224, 1225, 9994, 9995};
// Entries with no title key at all. Related entries can fall on different sides: document 3 has an
// empty title, while 4 has none. A new entry therefore has to be placed by looking at its own
// text.
const std::vector<int> kUntitled = {31,   4,    41,   7,    1000, 1009, 1012, 1022, 1023,
                                    1030, 1043, 1048, 1054, 1057, 1059, 1068, 1078, 1079,
                                    1084, 1085, 1086, 1129, 1130, 1131, 1132, 1145, 1146,
                                    1157, 1158, 1196, 1214, 1232, 1233};
// Entries with no format key. PassesTheLoaderEntryChecks accepts these only with noformat set, as
// on 1001, 1196 and 1221.
const std::vector<int> kWithoutFormat = {1001, 1002, 1050, 1051, 1052, 1053, 1056, 1108,
                                         1109, 1110, 1126, 1193, 1196, 1207, 1221};

TEST_F(DictionaryData, TitlesAndFormatsAreEmptyOrAbsentExactlyWhereExpected) {
  std::vector<int> empty_titles, untitled, without_format;
  for (const json& e : Dictionary()) {
    const int tag = e["tag"].get<int>();
    // The key is tested before its text, because a const object may not be indexed with an absent
    // key. The format check stands outside this chain, since an entry such as 1196 lacks both.
    if (!e.contains("title"))
      untitled.push_back(tag);
    else if (e["title"] == "")
      empty_titles.push_back(tag);
    if (!e.contains("format")) without_format.push_back(tag);
  }
  // Order does not matter to these matchers, but an entry missing from a table fails just as an
  // extra one does.
  EXPECT_THAT(empty_titles, UnorderedElementsAreArray(kEmptyTitles));
  EXPECT_THAT(untitled, UnorderedElementsAreArray(kUntitled));
  EXPECT_THAT(without_format, UnorderedElementsAreArray(kWithoutFormat));
}

// The file writes a key only when it differs from zero, false or an empty text, with these
// exceptions spelled out on purpose: the empty titles above, "suppress": false on the two
// counters of unsent documents, and "required": 0 on the document name in every document.
TEST_F(DictionaryData, WritesZeroValuesOnlyWhereSpelledOut) {
  using Where = std::pair<int, std::string>;  // entry number, key
  std::set<Where> expected_entries = {{1097, "suppress"}, {1116, "suppress"}};
  // Taken from the table above, so a change to the empty titles is made in one place.
  for (int tag : kEmptyTitles) expected_entries.insert({tag, "title"});

  using ChildWhere = std::pair<int, int>;  // parent, child with "required": 0
  std::set<ChildWhere> expected_children;
  // 998 and 999 are left out: their lists hold only 1012, 9998 and 9999, without the document
  // name.
  for (int doc : {1, 11, 2, 21, 3, 31, 4, 41, 5, 6, 7}) expected_children.insert({doc, 1000});

  // Compared kind by kind, since JSON false, 0 and an empty text are not equal to each other. An
  // empty list and null count as zero values too, and neither is among the exceptions.
  auto is_zero = [](const json& v) {
    return v == json(false) || v == json(0) || v == json("") || (v.is_array() && v.empty()) ||
           v.is_null();
  };
  std::set<Where> found_entries;
  std::set<ChildWhere> found_children;
  for (const json& e : Dictionary()) {
    const int tag = e["tag"].get<int>();
    for (const auto& [key, value] : e.items()) {
      if (is_zero(value)) found_entries.insert({tag, key});
    }
    if (!e.contains("tags") || !e["tags"].is_array()) continue;
    for (const json& c : e["tags"]) {
      for (const auto& [key, value] : c.items()) {
        if (!is_zero(value)) continue;
        // A zero under another key is reported with its child. The pair is recorded all the same,
        // so the comparison of the sets may fail as well.
        EXPECT_EQ(key, "required") << "child " << c.dump() << " of " << tag;
        found_children.insert({tag, c.value("tag", -1)});
      }
    }
  }
  // Equality catches an unexpected zero and also an exception that has disappeared from the file.
  EXPECT_EQ(found_entries, expected_entries);
  EXPECT_EQ(found_children, expected_children);
}

TEST_F(DictionaryData, PassesTheLoaderEntryChecks) {
  for (const json& e : Dictionary()) {
    const int tag = e["tag"].get<int>();
    SCOPED_TRACE("entry " + std::to_string(tag));
    EXPECT_FALSE(e.value("skip", false));
    EXPECT_NE(e.value("type", std::string()), "");
    if (tag == 1000) {
      EXPECT_FALSE(e.contains("length")) << "the document name has no length limit";
    } else {
      // An absent length reads as 0 and fails, so entries other than 1000 must carry one.
      EXPECT_GT(e.value("length", 0), 0);
    }
    const bool noformat = e.value("noformat", false);
    // At least one of the two is needed: 1040 passes by its format "%d", 1001 by noformat. The
    // next check keeps func and noformat from standing together.
    EXPECT_TRUE(noformat || e.value("format", std::string()) != "");
    EXPECT_FALSE(noformat && e.value("func", false));
    if (e.contains("source")) {
      EXPECT_THAT(e["source"].get<int>(), ::testing::AnyOf(1, 2, 3));
    }
    if (e.contains("combine")) {
      // combine holds the number of a further entry: 1040 names 1077, and 9998 names 9999.
      EXPECT_TRUE(ByTag().contains(e["combine"].get<int>())) << "combines with a missing entry";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Registration reports

struct RegistrationChild {
  int tag;
  // Written to the JSON as the required key.
  int level;
  bool nostore;
  bool noprint;
  bool repeat;
  bool in_registration;  // also listed by the first registration report (document 1)
};

// The re-registration report's list; the registration report lists the same without the three
// re-registration rows and asks the cashier (1021) at level 2 instead of 1.
const std::vector<RegistrationChild> kRegistrationChildren = {
    {1000, 0, true, true, false, true},   {1012, 1, true, false, false, true},
    {1209, 3, false, true, false, true},  {1048, 1, false, false, false, true},
    {1009, 2, false, false, false, true}, {1021, 1, false, false, false, true},
    {1203, 4, false, true, false, true},  {1018, 1, true, false, false, true},
    {1062, 7, true, false, false, true},  {1187, 4, false, false, false, true},
    {1002, 1, true, false, false, true},  {1221, 3, false, false, false, true},
    {1110, 1, true, false, false, true},  {1056, 1, true, false, false, true},
    {1001, 1, true, false, false, true},  {1057, 4, false, false, false, true},
    {1036, 2, false, false, false, true}, {1108, 1, true, false, false, true},
    {1207, 5, false, false, false, true}, {1109, 7, true, false, false, true},
    {1193, 5, false, false, false, true}, {1126, 5, false, false, false, true},
    {1046, 2, false, false, false, true}, {1017, 2, false, false, false, true},
    {1060, 4, false, false, false, true}, {1117, 4, false, false, false, true},
    {1188, 3, false, false, false, true}, {1189, 3, false, false, false, true},
    {1190, 5, false, false, false, true}, {1213, 5, false, false, false, true},
    {1013, 1, false, false, false, true}, {1101, 2, false, false, true, false},
    {1205, 6, false, false, true, false}, {1157, 6, false, false, false, false},
    {1037, 1, true, false, false, true},  {1040, 1, false, false, false, true},
    {1041, 1, false, false, false, true}, {1077, 1, false, false, false, true},
};
// Applies to 1021 in document 1 alone; the row in the table holds the 1 of document 11.
constexpr int kCashierLevelOnRegistration = 2;

// Builds the list a report should hold, in table order. With registration set it leaves out 1101,
// 1205 and 1157, so 38 rows become 35.
json ExpectedRegistrationList(bool registration) {
  json list = json::array();
  for (const RegistrationChild& row : kRegistrationChildren) {
    if (registration && !row.in_registration) continue;
    // required is written even for level 0, which matches the zero spelled out on 1000 in the
    // file. Row 1012 becomes tag 1012, required 1, nostore true.
    json c = {{"tag", row.tag}, {"required", row.level}};
    if (registration && row.tag == 1021) c["required"] = kCashierLevelOnRegistration;
    // Flags are added only when set, because rows are compared as whole objects and an extra false
    // would make them differ.
    if (row.nostore) c["nostore"] = true;
    if (row.noprint) c["noprint"] = true;
    if (row.repeat) c["repeat"] = true;
    list.push_back(c);
  }
  return list;
}

TEST_F(DictionaryData, RegistrationReportsCarryTheirAttributesAndChildLists) {
  struct Case {
    int tag;
    const char* name;
    bool registration;
    std::size_t children;
  };
  for (const Case& c :
       {Case{1, "ОТЧЕТ О РЕГ.", true, 35}, Case{11, "ОТЧЕТ О ПЕРЕРЕГ.", false, 38}}) {
    SCOPED_TRACE("document " + std::to_string(c.tag));
    // A copy, since tags is erased from it below and the shared dictionary must stay unchanged.
    json entry = Entry(c.tag);
    ASSERT_TRUE(entry.is_object());
    ASSERT_TRUE(entry.contains("tags"));
    const json children = entry["tags"];
    entry.erase("tags");
    // With the child list gone, the rest is compared as a whole, so one key too many fails as well
    // as one too few. The title repeats the name.
    const json expected_entry = {{"tag", c.tag},   {"name", c.name},  {"type", "stlv"},
                                 {"length", 1024}, {"title", c.name}, {"format", "%s"}};
    EXPECT_EQ(entry, expected_entry);

    const json expected_children = ExpectedRegistrationList(c.registration);
    // Holds the table against the hand-counted figure first, so that a slip in the table is not
    // blamed on the file.
    ASSERT_EQ(expected_children.size(), c.children);
    ASSERT_EQ(children.size(), expected_children.size());
    // Both lists have the same size by now, which keeps the index in range. Order counts, and a
    // failure names its row from 1.
    for (std::size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i], expected_children[i]) << "row " << i + 1;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Child lists shared between entries, and single children whose flags differ from their neighbours

TEST_F(DictionaryData, RelatedContainersShareTheirChildLists) {
  const std::vector<std::vector<int>> groups = {
      {3, 4},    // receipt and strict-reporting form
      {31, 41},  // their corrections
      {998, 999}, {1129, 1130, 1131, 1132}, {1145, 1146}, {1157, 1158, 1194}, {1232, 1233},
  };
  // Each member is compared with the first of its group, flags and order included, so a change to
  // one list has to be made in its relatives too.
  for (const auto& group : groups) {
    for (std::size_t i = 1; i < group.size(); ++i) {
      EXPECT_EQ(Entry(group[i]).value("tags", json()), Entry(group[0]).value("tags", json()))
          << group[i] << " against " << group[0];
    }
  }
  // Equality within a group says nothing about content, so one member of the smaller groups is
  // pinned here: 998, 1232, 1157, 1129 and 1145.
  const json plain_date_number_sign = json::parse(R"([{"tag":1012},{"tag":9998},{"tag":9999}])");
  EXPECT_EQ(Entry(998).value("tags", json()), plain_date_number_sign);
  EXPECT_EQ(Entry(1232).value("tags", json()), json::parse(R"([{"tag":1135},{"tag":1201}])"));
  // From here on only numbers and their order are compared, not flags.
  EXPECT_THAT(ChildNumbers(1157), ElementsAreArray({1134, 1129, 1130, 1131, 1132, 1133}));
  EXPECT_THAT(ChildNumbers(1129), ElementsAreArray({1135, 1136, 1138, 1218, 1219, 1220, 1201, 1139,
                                                    1140, 1141, 1142, 1143, 1183}));
  EXPECT_THAT(ChildNumbers(1145), ElementsAreArray({1148, 1149, 1136, 1138, 1218, 1219, 1220, 1201,
                                                    1151, 1152, 1153, 1154, 1155, 1184}));
}

TEST_F(DictionaryData, ChildEntriesCarryTheirOwnFlags) {
  struct Case {
    int parent;
    int child;
    const char* expected;
  };
  // The expected text is the complete child, so a flag absent from it must be absent from the
  // file. The same child differs by parent: 1203 has level 7 in document 3 but 4 in the
  // registration reports, and 1012 has nostore in document 1 but not in document 7.
  const std::vector<Case> cases = {
      {3, 1059, R"({"tag":1059,"repeat":true})"},
      {3, 1203, R"({"tag":1203,"required":7,"noprint":true})"},
      {3, 1075, R"({"tag":1075,"required":2,"repeat":true})"},
      {3, 1010, R"({"tag":1010,"required":2,"nostore":true})"},
      {3, 9996, R"({"tag":9996,"nostore":true})"},
      {3, 1196, R"({"tag":1196,"required":1,"nostore":true})"},
      {31, 1048, R"({"tag":1048,"required":2,"nostore":true})"},
      {2, 1206, R"({"tag":1206,"required":6})"},
      {21, 1158, R"({"tag":1158,"required":6})"},
      {5, 1118, R"({"tag":1118,"required":1})"},
      {7, 1012, R"({"tag":1012,"required":1})"},
      {7, 1068, R"({"tag":1068,"required":2})"},
      {1059, 1214, R"({"tag":1214,"required":4})"},
      {1059, 1222, R"({"tag":1222})"},
      {1059, 1084, R"({"tag":1084,"nostore":true})"},
      {1059, 9995, R"({"tag":9995,"nostore":true,"repeat":true})"},
      {1059, 9994, R"({"tag":9994,"nostore":true,"repeat":true})"},
      {1068, 1022, R"({"tag":1022})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.child) + " in " + std::to_string(c.parent));
    const json& parent = Entry(c.parent);
    // Fatal, as the loop below indexes tags on a const object.
    ASSERT_TRUE(parent.is_object() && parent.contains("tags"));
    // Stays null when the parent lacks the child, and null does not equal an expected object.
    json found;
    for (const json& child : parent["tags"]) {
      if (child.value("tag", -1) == c.child) found = child;
    }
    EXPECT_EQ(found, json::parse(c.expected));
  }
}

// ---------------------------------------------------------------------------------------------
// Scripts, title functions and the keys kept for readers

TEST_F(DictionaryData, ScriptKeysNameTheShippedScripts) {
  // Every script file the program carries, with the entries that select it and through which key.
  using Use = std::pair<int, std::string>;
  // Keyed by script, so the entries that share one stand together: taxes.ank serves both 1055 and
  // 1062.
  const std::map<std::string, std::set<Use>> uses = {
      {"1008.ank", {{1008, "ank"}}},
      {"1008_title.ank", {{1008, "title_ank"}}},
      {"1021_check.ank", {{1021, "check_ank"}}},
      {"1203_check.ank", {{1203, "check_ank"}}},
      {"1042_title.ank", {{1042, "title_ank"}}},
      {"1057_title.ank", {{1057, "ank"}}},  // despite its name, it gives the value text
      {"1222.ank", {{1222, "ank"}}},
      {"taxes.ank", {{1055, "ank"}, {1062, "ank"}}},
      {"1205.ank", {{1205, "ank"}}},
      {"1206.ank", {{1206, "ank"}}},
      {"1098_date.ank", {{1098, "ank"}}},
      {"date.ank", {{1178, "ank"}}},
      {"date_time.ank", {{1012, "ank"}}},
      {"1101.ank", {{1101, "ank"}}},
      {"1102_title.ank", {{1102, "title_ank"}}},
      {"1103_title.ank", {{1103, "title_ank"}}},
      {"1104_title.ank", {{1104, "title_ank"}}},
      {"1105_title.ank", {{1105, "title_ank"}}},
      {"1106_title.ank", {{1106, "title_ank"}}},
      {"1107_title.ank", {{1107, "title_ank"}}},
      {"1118_title.ank", {{1118, "title_ank"}}},
      {"1162.ank", {{1162, "ank"}}},
      {"1173.ank", {{1173, "ank"}}},
      {"1174.ank", {{1174, "ank"}}},
      {"1189.ank", {{1189, "ank"}}},
      {"1209.ank", {{1209, "ank"}}},
      {"1190.ank", {{1190, "ank"}}},
      {"1199.ank", {{1199, "ank"}}},
      {"1212.ank", {{1212, "ank"}}},
      {"1214.ank", {{1214, "ank"}}},
      {"document_title_type.ank", {{1054, "ank"}}},
      {"fiscal_sign.ank", {{1077, "ank"}}},
      {"good.ank", {{1059, "ank"}}},
      // Carried but selected by no entry.
      {"1101_check.ank", {}},
      {"discount_markup.ank", {}},
  };
  std::map<std::string, std::set<Use>> found;
  // Indexing creates an empty set. Without it the two unused scripts would be absent from found
  // and the maps would differ.
  for (const auto& [file, _] : uses) found[file];  // a script nobody names stays with no uses
  for (const json& e : Dictionary()) {
    for (const char* key : {"ank", "check_ank", "title_ank"}) {
      // A script name missing from the table adds a key to found and so fails the comparison. Only
      // names are compared; no script file is opened.
      if (e.contains(key) && e[key].is_string())
        found[e[key].get<std::string>()].insert({e["tag"].get<int>(), key});
    }
  }
  EXPECT_EQ(found, uses);
}

TEST_F(DictionaryData, TitleFunctionsSitOnTheCounterTags) {
  // Written in ascending order, because the loop below collects numbers in file order and the
  // matcher compares position by position.
  const std::vector<int> expected = {1134, 1135, 1136, 1138, 1139, 1141, 1142,
                                     1143, 1144, 1147, 1148, 1149, 1150, 1151,
                                     1152, 1153, 1154, 1155, 1183, 1184, 1201};
  std::vector<int> found;
  for (const json& e : Dictionary()) {
    if (e.value("title_func", false)) found.push_back(e["tag"].get<int>());
  }
  EXPECT_THAT(found, ElementsAreArray(expected));
  // 1140 is the one counter whose key is misspelt, so it has no title function.
  EXPECT_FALSE(Entry(1140).contains("title_func"));
  EXPECT_EQ(Entry(1140).value("title_sunc", json()), json(true));
}

TEST_F(DictionaryData, ReaderOnlyKeysSitOnTheirEntries) {
  using Where = std::pair<int, std::string>;
  const std::map<Where, std::string> expected = {
      {{3, "doc"}, "КАССОВЫЙ ЧЕК"},
      {{31, "doc"}, "ЧЕК КОРРЕКЦИИ"},
      {{4, "doc"}, "БСО"},
      {{41, "doc"}, "БСО КОРРЕКЦИИ"},
      {{1084, "doc"}, "Дополнительный реквизит пользователя"},
      {{1232, "_name"}, "СЧЁТЧИКИ ПО ПРИЗНАКУ ВОЗВРАТ ПРИХОДА"},
      {{1233, "_name"}, "СЧЁТЧИКИ ПО ПРИЗНАКУ ВОЗВРАТ РАСХОДА"},
  };
  std::map<Where, std::string> found;
  for (const json& e : Dictionary()) {
    for (const char* key : {"doc", "_name"}) {
      // The dumped form keeps the JSON kind: a text carries quotes, so a number under the same key
      // shows as a difference instead of an exception from get.
      if (e.contains(key)) found[{e["tag"].get<int>(), key}] = e[key].dump();
    }
  }
  std::map<Where, std::string> expected_dumped;
  // The expected texts go through the same dump, so quoting and escaping are alike on both sides.
  for (const auto& [where, text] : expected) expected_dumped[where] = json(text).dump();
  EXPECT_EQ(found, expected_dumped);
}

// ---------------------------------------------------------------------------------------------
// Texts where a slip is easy: line breaks, printf forms, quotes, and Latin letters inside Russian
// names.

TEST_F(DictionaryData, TextsAreExactLetterForLetter) {
  struct Case {
    int tag;
    const char* key;
    const char* expected;
  };
  // By printf rules, %010d turns 42 into 0000000042, %03.3d turns 5 into 005, and %12.10s cuts a
  // text to 10 and pads it on the left to 12. A wrong digit would still be a valid format, so only
  // an exact comparison shows it.
  const std::vector<Case> cases = {
      {998, "title", "ФИСКАЛЬНЫЙ ДОКУМЕНТ"},
      {998, "format", "%s\nДОКУМЕНТ С ТАКИМ НОМЕРОМ\nОТСУТСТВУЕТ В АРХИВЕ ФН"},
      {999, "format",
       "%s\nДОКУМЕНТ НОРМАЛЬНО СФОРМИРОВАН,\nНО ПРИ ПОЛУЧЕНИЯ ДОКУМЕНТА\nИЗ АРХИВА ПРОИЗОШЛА "
       "ОШИБКА\n"
       "ВОЗМОЖНО ТРЕБУЕТСЯ ПОВТОРНАЯ ПЕЧАТЬ\nФИСКАЛЬНОГО ДОКУМЕНТА"},
      {999, "name",
       "Фискальный документ, который возвращается при ошибке получения документа из архива"},
      {1213, "format", "%03.3d ДН"},
      {9999, "format", "%010d"},
      {1017, "format", "%12.10s"},
      {1016, "format", "%12.10s"},
      {1018, "format", "%12.12s"},
      {1037, "format", "%16.16s"},
      {1078, "format", "%X"},
      {1020, "format", " ~%s"},
      {1150, "title", " ~%s"},  // title and format the other way round from its neighbours
      {1150, "format", "%s"},
      {1008, "title", "%s"},
      {1097, "title", "НЕПЕРЕДАННЫХ ФД"},
      {1129, "name", "Счетчики операций 'приход'"},
      {1132, "name", "Счетчики операций 'возврат расхода'"},
      {1184, "name", "Сумма корреций без НДС"},
      {1106, "name", "Сумма НДС чека по расчетной ставке 18/118"},
      {1133, "title", "ЧЕКИ (БСО) КОРРЕКЦИИ"},
      {1218, "title", "СУММА ПРЕДВАРИТЕЛЬНЫХ ОПЛАТ (АВАНСОВ)"},
      {1215, "name", "Сумма предоплаты (зачет аванса)"},
      {1196, "name", "QR-код"},
      {1050, "title", "РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ"},
      {1023, "script_name", "qty"},
      {1043, "script_name", "total"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + " " + c.key);
    // An absent key reads as null, which differs from an expected text, so it cannot pass for an
    // empty one.
    EXPECT_EQ(Entry(c.tag).value(c.key, json()), json(c.expected));
  }
}

TEST_F(DictionaryData, TwoNamesKeepTheirLatinLetters) {
  // "Cчетчик итогов смены" starts with a Latin C and "... c НДС ..." has a Latin c; written out
  // as bytes so that no editor can quietly turn them Cyrillic.
  const std::string n1194 = Entry(1194).value("name", std::string());
  // Fatal, because substr(1) below throws on an empty string.
  ASSERT_FALSE(n1194.empty());
  // The Latin C is the single byte 43, while the Cyrillic letter of the same shape is D0 A1 in
  // UTF-8. The cast keeps a signed char out of the comparison with an unsigned number.
  EXPECT_EQ(static_cast<unsigned char>(n1194[0]), 0x43u);
  // From the second byte on the name is Cyrillic and must match to its end.
  EXPECT_EQ(n1194.substr(1),
            "\xD1\x87\xD0\xB5\xD1\x82\xD1\x87\xD0\xB8\xD0\xBA \xD0\xB8\xD1\x82\xD0\xBE\xD0\xB3"
            "\xD0\xBE\xD0\xB2 \xD1\x81\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8B");

  const std::string n1155 = Entry(1155).value("name", std::string());
  // The space after the last escape is needed: a hex escape takes in the hex digits that follow
  // it, and c is one. The Latin c is the byte 63, where a Cyrillic one would be D1 81.
  const std::string latin =
      "\xD0\xBA\xD0\xBE\xD1\x80\xD1\x80\xD0\xB5\xD0\xBA\xD1\x86\xD0\xB8\xD0\xB9 c ";
  // Only this stretch is looked for; the rest of the name is not compared here.
  EXPECT_NE(n1155.find(latin), std::string::npos) << n1155;
}

TEST_F(DictionaryData, AttributesOfSingleEntries) {
  struct Case {
    int tag;
    const char* expected;  // the whole entry
  };
  // Whole entries with unlike sets of keys: 1000 has no length, 1001 has noformat in place of a
  // format, 1097 spells out a false suppress, and 1068 carries a child list.
  const std::vector<Case> cases = {
      {1000, R"({"tag":1000,"name":"Наименование документа","type":"string","format":"%s"})"},
      {1001, R"({"tag":1001,"name":"Признак автоматического режима","type":"byte","length":1,
                 "title":"АВТОМАТ.РЕЖИМ","fix":true,"noformat":true,"suppress":true,"source":1})"},
      {1040, R"({"tag":1040,"name":"Номер ФД","type":"uint32","length":4,"title":"ФД","format":"%d",
                 "fix":true,"source":1,"combine":1077})"},
      {1042, R"({"tag":1042,"name":"Номер чека за смену","type":"uint32","length":4,"title":"%s",
                 "format":"%d","fix":true,"source":1,"combine":1038,"title_ank":"1042_title.ank"})"},
      {1068,
       R"({"tag":1068,"name":"Сообщение оператора для ФН","type":"stlv","length":9,"format":"%s",
                 "source":3,"tags":[{"tag":1022}]})"},
      {1078,
       R"({"tag":1078,"name":"ФП оператора","type":"byte[]","length":16,"format":"%X","source":2})"},
      {1097, R"({"tag":1097,"name":"Количество непереданных ФД","type":"uint32","length":4,
                 "title":"НЕПЕРЕДАННЫХ ФД","format":"%d","fix":true,"suppress":false,"source":1,
                 "combine":1098})"},
      {1196, R"({"tag":1196,"name":"QR-код","type":"string","length":8192,"noformat":true})"},
      {1212, R"({"tag":1212,"name":"Признак предмета расчета","type":"byte","length":2,"title":"",
                 "format":"%s","fix":true,"ank":"1212.ank"})"},
      {1221, R"({"tag":1221,"name":"Признак установки принтера в автомате","type":"byte","length":1,
                 "title":"ПРИНТЕР В АВТОМАТЕ","fix":true,"noformat":true,"suppress":true})"},
      {1229,
       R"({"tag":1229,"name":"Акциз","type":"money","length":6,"title":"АКЦИЗ","format":" ~%s"})"},
      {1010,
       R"({"tag":1010,"name":"Размер вознаграждения платежного агента","type":"money","length":8,
                 "title":"ВОЗН.ПЛ.АГЕНТА","format":" ~%s","deprecated":true})"},
      {9998,
       R"({"tag":9998,"name":"Номер фискального документа возвращаемый функциями ФН","type":"uint32",
                 "length":4,"title":"ФД","format":"%d","combine":9999})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // JSON objects compare without regard to key order, so the layout of the expected text is
    // free, but an added, dropped or changed key fails. Kinds count too: a length of "4" would
    // differ from 4.
    EXPECT_EQ(Entry(c.tag), json::parse(c.expected));
  }
}

}  // namespace
