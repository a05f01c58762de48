// The strict reader of outside JSON: which documents parse, which objects pass their key
// lists, how typed values and ranges are read, and that every error names the value's path.
#include "platform/json_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(JsonObject, ParseTakesExactlyOneValueNestedWithinTheBound) {
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {R"({"a":1})", ""},
      {" [1, 2]\n", ""},
      {std::string(128, '[') + std::string(128, ']'), ""},
      {std::string(129, '[') + std::string(129, ']'), "JSON nested deeper than 128 levels"},
      {R"({"a":1} {"b":2})", "json: "},
      {R"({"a":)", "json: "},
      {"", "json: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto doc = ParseJson(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(doc.has_value()) << doc.error().Message();
    } else {
      ASSERT_FALSE(doc.has_value());
      EXPECT_TRUE(doc.error().Message().starts_with(c.error)) << doc.error().Message();
    }
  }
}

TEST(JsonObject, ARepeatedKeyIsRefusedOrTakesItsLastValue) {
  struct Case {
    const char* text;
    const char* lastWins;  // the document with each key once, compact
  };
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"s":{"x":1,"y":2},"s":{"z":3}})", R"({"s":{"z":3}})"},
      {R"([{"k":1,"k":[{"j":1,"j":2}]}])", R"([{"k":[{"j":2}]}])"},
      {R"({"a":1,"b":2})", R"({"a":1,"b":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto once = ParseJson(c.text, JsonRepeatedKeys::LastWins);
    ASSERT_TRUE(once.has_value()) << once.error().Message();
    EXPECT_EQ(once->dump(), c.lastWins);
  }
  auto kept = ParseJson(R"({"s":{"x":1,"x":2}})");
  ASSERT_TRUE(kept.has_value());
  auto o = JsonAt(*kept).Object({"s"});
  ASSERT_TRUE(o.has_value());
  auto inner = o->Need("s").Object({"x"});
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().Message(), "s.x: given twice");
}

// The keys of {"kind": .., "at": .., "ms": ..}, "kind" required with a reason.
Status readFault(std::string_view text) {
  auto doc = ParseJson(text);
  if (!doc) return std::unexpected(doc.error());
  auto list = JsonAt(*doc).Object({Required("faults")});
  if (!list) return std::unexpected(list.error());
  auto faults = list->Need("faults").List();
  if (!faults) return std::unexpected(faults.error());
  for (const auto& f : *faults) {
    auto o = f.Object({Required("kind"), Required("at", "(the request it hits)"), "ms"});
    if (!o) return std::unexpected(o.error());
  }
  return {};
}

TEST(JsonObject, KeysAreKnownRequiredAndGivenOnce) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"faults":[{"kind":"x","at":1},{"at":2,"kind":"y","ms":5}]})", ""},
      {R"({"faults":[]})", ""},
      {R"([])", "top level: must be an object"},
      {R"({})", "top level: missing \"faults\""},
      {R"({"faults":{}})", "faults: must be a list"},
      {R"({"faults":[1]})", "faults[0]: must be an object"},
      {R"({"faults":[{"kind":"x","at":1},{"kind":"x"}]})",
       "faults[1]: missing \"at\" (the request it hits)"},
      {R"({"faults":[{"at":1}]})", "faults[0]: missing \"kind\""},
      // Unknown keys are refused before missing ones are looked for, the first of the text.
      {R"({"faults":[{"mss":1,"x":2}]})", "faults[0].mss: unknown key"},
      {R"({"fault":[]})", "fault: unknown key"},
      {R"({"faults":[{"kind":"x","at":1,"at":2}]})", "faults[0].at: given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto st = readFault(c.text);
    if (*c.error == '\0') {
      EXPECT_TRUE(st.has_value()) << st.error().Message();
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message(), c.error);
    }
  }
}

TEST(JsonObject, UnknownKeysCanBeAllowedAndAskedFor) {
  auto doc = ParseJson(R"({"a":1,"note":2,"more":3})");
  ASSERT_TRUE(doc.has_value());
  auto o = JsonAt(*doc).Object({Required("a")}, JsonUnknownKeys::Allow);
  ASSERT_TRUE(o.has_value()) << o.error().Message();
  EXPECT_EQ(o->FirstUnknown(), std::optional<std::string_view>("note"));
  EXPECT_TRUE(o->Has("a"));
  EXPECT_FALSE(o->Has("b"));
  EXPECT_FALSE(o->Get("b").has_value());

  auto known = JsonAt(*doc).Object({"a", "note", "more"});
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->FirstUnknown(), std::nullopt);

  auto twice = ParseJson(R"({"a":1,"x":2,"x":3})");
  ASSERT_TRUE(twice.has_value());
  auto refused = JsonAt(*twice).Object({"a"}, JsonUnknownKeys::Allow);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "x: given twice");
}

struct Values {
  bool on = false;
  std::string name = "keep";
  std::uint8_t byte = 7;
  std::int32_t offset = 0;
  std::uint16_t after = 0;
  std::optional<std::string> content = "old";
  std::size_t count = 1;

  friend bool operator==(const Values&, const Values&) = default;
};

Result<Values> readValues(std::string_view text) {
  auto doc = ParseJson(text);
  if (!doc) return std::unexpected(doc.error());
  auto o = JsonAt(*doc, "v").Object({"on", "name", "byte", "offset", "after", "content", "count"});
  if (!o) return std::unexpected(o.error());
  Values v;
  o->Read("on", v.on);
  o->Read("name", v.name);
  o->Read("byte", v.byte);
  o->Read("offset", v.offset);
  o->Read("after", v.after, 1, 65535);
  o->Read("content", v.content);
  o->Read("count", v.count, [](const JsonAt& at) -> Result<std::size_t> {
    auto n = at.Integer<std::size_t>();
    if (n && *n == 0) return std::unexpected(at.Fail("must be at least 1"));
    return n;
  });
  return o->Finish(v);
}

TEST(JsonObject, ValuesAreReadByTypeAndRange) {
  const Values defaults;
  auto with = [&](auto change) {
    Values v = defaults;
    change(v);
    return v;
  };
  struct Case {
    const char* text;
    Values want;
  };
  const Case cases[] = {
      {"{}", defaults},
      {R"({"on":true})", with([](Values& v) { v.on = true; })},
      {R"({"name":"ООО"})", with([](Values& v) { v.name = "ООО"; })},
      {R"({"byte":0})", with([](Values& v) { v.byte = 0; })},
      {R"({"byte":255})", with([](Values& v) { v.byte = 255; })},
      {R"({"offset":-2147483648})", with([](Values& v) { v.offset = INT32_MIN; })},
      {R"({"offset":2147483647})", with([](Values& v) { v.offset = INT32_MAX; })},
      {R"({"after":1})", with([](Values& v) { v.after = 1; })},
      {R"({"after":65535})", with([](Values& v) { v.after = 65535; })},
      {R"({"content":null})", with([](Values& v) { v.content.reset(); })},
      {R"({"content":"00ff"})", with([](Values& v) { v.content = "00ff"; })},
      {R"({"count":3})", with([](Values& v) { v.count = 3; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = readValues(c.text);
    ASSERT_TRUE(v.has_value()) << v.error().Message();
    EXPECT_EQ(*v, c.want);
  }
}

TEST(JsonObject, AValueOfTheWrongKindOrRangeNamesItsPath) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"on":1})", "v.on: must be true or false"},
      {R"({"name":null})", "v.name: must be a text"},
      {R"({"byte":256})", "v.byte: must be a whole number from 0 to 255"},
      {R"({"byte":-1})", "v.byte: must be a whole number from 0 to 255"},
      {R"({"byte":1.0})", "v.byte: must be a whole number from 0 to 255"},
      {R"({"byte":1e2})", "v.byte: must be a whole number from 0 to 255"},
      {R"({"byte":"1"})", "v.byte: must be a whole number from 0 to 255"},
      {R"({"offset":2147483648})",
       "v.offset: must be a whole number from -2147483648 to 2147483647"},
      {R"({"offset":-2147483649})",
       "v.offset: must be a whole number from -2147483648 to 2147483647"},
      {R"({"after":0})", "v.after: must be a whole number from 1 to 65535"},
      {R"({"after":65536})", "v.after: must be a whole number from 1 to 65535"},
      {R"({"after":18446744073709551615})", "v.after: must be a whole number from 1 to 65535"},
      {R"({"after":18446744073709551616})", "v.after: must be a whole number from 1 to 65535"},
      {R"({"content":5})", "v.content: must be a text"},
      {R"({"count":0})", "v.count: must be at least 1"},
      // The first error is the one kept.
      {R"({"count":0,"on":"yes"})", "v.on: must be true or false"},
      {R"({"after":0,"byte":300})", "v.byte: must be a whole number from 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = readValues(c.text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().Message(), c.error);
  }
}

TEST(JsonObject, ReadsAfterAnErrorLeaveTheirValues) {
  auto doc = ParseJson(R"({"a":"x","b":5})");
  ASSERT_TRUE(doc.has_value());
  auto o = JsonAt(*doc).Object({"a", "b"});
  ASSERT_TRUE(o.has_value());
  int a = 1, b = 2;
  o->Read("a", a);
  o->Read("b", b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_FALSE(o->Ok());
  o->FailAt("b", "later");
  ASSERT_FALSE(o->Finish().has_value());
  EXPECT_EQ(o->Finish().error().Message(),
            "a: must be a whole number from -2147483648 to 2147483647");
}

TEST(JsonObject, MembersOfAMapKeepTheOrderOfTheText) {
  auto doc = ParseJson(R"({"codes":{"0x32":2,"49":"x"}})");
  ASSERT_TRUE(doc.has_value());
  auto o = JsonAt(*doc).Object({"codes"});
  ASSERT_TRUE(o.has_value());
  auto members = o->Need("codes").Members();
  ASSERT_TRUE(members.has_value()) << members.error().Message();
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[0].first, "0x32");
  EXPECT_EQ((*members)[0].second.Path(), "codes.0x32");
  EXPECT_EQ((*members)[1].second.Path(), "codes.49");
  EXPECT_EQ((*members)[1].second.Text().value(), "x");

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"([1])", "top level: must be a map of codes"},
      {R"({"a":1,"a":2})", "a: given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto bad = ParseJson(c.text);
    ASSERT_TRUE(bad.has_value());
    auto m = JsonAt(*bad).Members("a map of codes");
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().Message(), c.error);
  }
}

TEST(JsonObject, ListElementsCarryTheirIndex) {
  auto doc = ParseJson(R"([[1,{"x":true}]])");
  ASSERT_TRUE(doc.has_value());
  auto outer = JsonAt(*doc, "tags").List();
  ASSERT_TRUE(outer.has_value());
  auto inner = (*outer)[0].List();
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ((*inner)[1].Path(), "tags[0][1]");
  auto o = (*inner)[1].Object({"x"});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Need("x").Path(), "tags[0][1].x");
  EXPECT_EQ((*inner)[0].Bool().error().Message(), "tags[0][0]: must be true or false");
  // What is not there reads as null, under the path it would have.
  EXPECT_TRUE((*inner)[0].Element(0).IsNull());
  EXPECT_EQ(JsonAt(*doc, "tags").Element(5).Text().error().Message(), "tags[5]: must be a text");
  EXPECT_EQ(o->Need("y").Text().error().Message(), "tags[0][1].y: must be a text");
}

}  // namespace
}  // namespace platform
