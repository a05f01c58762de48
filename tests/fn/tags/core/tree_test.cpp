// Tag trees: decoding raw TLVs, building from values, appending and finding children.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fn/tags/tags.h"
#include "platform/codepage.h"
#include "support/scoped_override.h"
#include "tags_fixture.h"

namespace fn::tags {
namespace {

using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;
using fiscal_store::TLVGeneric;
using testing::errorText;

using TagTree = testing::ShippedDictionary;

// Exercises tag trees from two sides: raw TLV bytes decoded by NewTagFromGeneric and
// NewDocumentFromArchive, and tags made from C++ values by NewTag and joined by Append. The
// helpers build the wire bytes, so a case can nest containers by wrapping one byte string in
// another. Failures come back as tags of type "error" and not as exceptions, so success is checked
// by comparing errorText with an empty string. The fixture loads the dictionary before the suite
// runs, and the expected types, names and child lists depend on it.
TLVGeneric tlv(std::uint16_t tag, Bytes data) {
  return TLVGeneric(tag, static_cast<std::uint16_t>(data.size()), std::move(data));
}

// The wire form of a nested value: tag and length little-endian, then the data.
Bytes nested(std::uint16_t tag, const Bytes& data) {
  // Low byte first: tag 1030 is 0x0406 and goes out as 06 04, a length of 1 as 01 00. The broken
  // streams written by hand further down start with the same bytes.
  Bytes out{static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
            static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Puts sibling values end to end in the order given. Nothing separates them, so the length of one
// value is what tells where the next begins.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(TagTree, RawValuesAreDecodedByTheirDictionaryType) {
  struct Case {
    const char* name;
    TLVGeneric tlv;
    TagValue want;
  };
  // Multi-byte numbers are little-endian: 8D 01 is 0x018D, or 397, and 39 30 is 0x3039, or 12345
  // kopecks. The first time is 1710238511 s, 10:15:11, and the expected value drops the 11
  // seconds. The second has its top bit set, so a signed 32-bit reading would give a date before
  // 1970.
  const Case cases[] = {
      {"byte", tlv(1209, {0x02}), std::uint8_t{2}},
      {"uint16", tlv(1213, {0x8D, 0x01}), std::uint16_t{397}},
      {"uint32", tlv(1040, {0x01, 0x02, 0x03, 0x04}), std::uint32_t{0x04030201}},
      {"unixtime to the minute", tlv(1012, {0x2F, 0x2B, 0xF0, 0x65}),  // 2024-03-12 10:15:11
       TimePoint(sys_days{year{2024} / 3 / 12} + 10h + 15min)},
      {"unixtime past 2038", tlv(1012, {0x00, 0x00, 0x00, 0xF0}),  // 4026531840 s
       TimePoint(sys_days{year{2097} / 8 / 5} + 9h + 4min)},
      {"CP866 text", tlv(1048, platform::EncodeCP866("ООО \"Ромашка\"")),
       std::string("ООО \"Ромашка\"")},
      {"bytes", tlv(1077, {0x31, 0x04, 0xAD, 0x96, 0xDE, 0x4E}),
       Bytes{0x31, 0x04, 0xAD, 0x96, 0xDE, 0x4E}},
      {"money in kopecks", tlv(1020, {0x39, 0x30}), kxtypes::fixed::Money(12345)},
      {"empty container", tlv(1157, {}), TagList{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TagPtr t = NewTagFromGeneric(c.tlv);
    // Stops here on failure, because an error tag has number 0 and the comparisons below would
    // fail for a misleading reason.
    ASSERT_EQ(errorText(t), "");
    EXPECT_EQ(t->TagID(), c.tlv.Tag);
    EXPECT_EQ(t->Name(), Lookup(c.tlv.Tag).Name);
    EXPECT_EQ(t->Value, c.want);
  }
  // A quantity keeps its places.
  TagPtr qty = NewTagFromGeneric(tlv(1023, {0x03, 0xDC, 0x05}));  // 1.500
  // The first byte is the number of decimal places and the rest the unscaled value: 03, then DC 05
  // = 1500, gives 1.500. String() drops the trailing zeros while the exponent stays -3.
  ASSERT_EQ(errorText(qty), "");
  auto& q = std::get<kxtypes::fixed::Quantity>(qty->Value);
  EXPECT_EQ(q.String(), "1.5");
  EXPECT_EQ(q.Decimal().Exponent(), -3);
}

TEST_F(TagTree, RawValuesThatCannotBeDecodedBecomeErrorTags) {
  struct Case {
    const char* name;
    TLVGeneric tlv;
    std::string error;
  };
  // Fixed types want exactly their size, money at most 8 bytes, a quantity at least its first
  // byte. The negative quantity has 0 places and eight FF bytes, which are -1 as a signed 64-bit
  // number. In the broken 1059 streams, a read that finds nothing left reports EOF, and one that
  // finds too few bytes reports both counts.
  const Case cases[] = {
      {"byte of two", tlv(1209, {1, 2}),
       "Tag: 1209, error: Tag 1209 (byte) length error. Expect 1, got 2"},
      {"empty byte", tlv(1056, {}),
       "Tag: 1056, error: Tag 1056 (byte) length error. Expect 1, got 0"},
      {"uint16 of three", tlv(1213, {1, 2, 3}),
       "Tag: 1213, error: Tag 1213 (uint16) length error. Expect 2, got 3"},
      {"uint32 of two", tlv(1040, {1, 2}),
       "Tag: 1040, error: Tag 1040 (uint32) length error. Expect 4, got 2"},
      {"unixtime of five", tlv(1012, {1, 2, 3, 4, 5}),
       "Tag: 1012, error: Tag 1012 (unixtime) length error. Expect 4, got 5"},
      {"unknown number", tlv(4242, {1}), "Tag: 4242, error: Unknown type "},
      {"money of nine bytes", tlv(1020, Bytes(9, 1)),
       "Tag: 1020, error: Tag 1020 (VLN) length error. Expect <=8, got 9"},
      {"empty quantity", tlv(1023, {}),
       "Tag: 1023, error: Tag 1023 (FVLN) length error. Expect >=1, got 0"},
      {"negative quantity", tlv(1023, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       "Tag: 1023, error: quantity (decimal) must be greater than 0"},
      {"nested child with a bad length",
       tlv(1059, concat({nested(1030, {'a'}), nested(1214, {1, 2})})),
       "Tag: 1059, error: Nested error (tag 1214): Tag: 1214, error: Tag 1214 (byte) length "
       "error. Expect 1, got 2"},
      {"one byte left for a number", tlv(1059, {0x06}),
       "Tag: 1059, error: TagID read error: Data read error. Expect 2 bytes, got 1 byte(s)"},
      {"no length", tlv(1059, {0x06, 0x04}), "Tag: 1059, error: Tag length read error: EOF"},
      {"half a length", tlv(1059, {0x06, 0x04, 0x01}),
       "Tag: 1059, error: Tag length read error: Data read error. Expect 2 bytes, got 1 byte(s)"},
      {"no data", tlv(1059, {0x06, 0x04, 0x01, 0x00}),
       "Tag: 1059, error: Tag data read error: EOF"},
      {"short data", tlv(1059, {0x06, 0x04, 0x05, 0x00, 'a', 'b'}),
       "Tag: 1059, error: Error read tag data. Except 5 byte(s), got 2 byte(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TagPtr t = NewTagFromGeneric(c.tlv);
    EXPECT_EQ(t->Entry().TagType, "error");
    // The failed tag's number survives only in the message; the tag itself reports 0.
    EXPECT_EQ(t->TagID(), 0);
    EXPECT_EQ(errorText(t), c.error);
  }
}

TEST_F(TagTree, NestingIsDecodedInStreamOrderAndBounded) {
  // An item with its name, price and an agent's data inside.
  TagPtr item = NewTagFromGeneric(
      tlv(1059, concat({nested(1030, platform::EncodeCP866("Хлеб")), nested(1079, {0x10, 0x27}),
                        nested(1223, nested(1005, platform::EncodeCP866("Москва")))})));
  ASSERT_EQ(errorText(item), "");
  ASSERT_EQ(item->Children().size(), 3u);
  EXPECT_EQ(std::get<std::string>(item->Children()[0]->Value), "Хлеб");
  // 10 27 is 0x2710, or 10000 kopecks.
  EXPECT_EQ(std::get<kxtypes::fixed::Money>(item->Children()[1]->Value).String(), "100.00");
  TagPtr agent = item->Children()[2];
  EXPECT_EQ(agent->TagID(), 1223);
  ASSERT_EQ(agent->Children().size(), 1u);
  EXPECT_EQ(agent->Children()[0]->Parent.lock(), agent);

  // Containers inside containers, deeper than any document: refused, not followed.
  Bytes deep = nested(1030, {'x'});
  // Forty wrappers of 4 bytes around a 5-byte value make 165 bytes, well within the 16-bit length,
  // so it is the depth limit that is met and not a size limit.
  for (int i = 0; i < 40; ++i) deep = nested(1223, deep);
  TagPtr tooDeep = NewTagFromGeneric(tlv(1059, deep));
  EXPECT_EQ(tooDeep->Entry().TagType, "error");
  // Only a fragment is searched for, because outer containers can wrap an inner error in their own
  // text, as 1059 does with its bad child above.
  EXPECT_NE(errorText(tooDeep).find("Nesting deeper than 32 levels"), std::string::npos)
      << errorText(tooDeep);
}

TEST_F(TagTree, NewTagTakesTheValueOfItsType) {
  const TimePoint t = sys_days{year{2024} / 3 / 12} + 14h + 35min + 27s + 250ms;
  struct Case {
    const char* name;
    TagID id;
    TagArg value;
    TagValue want;
  };
  // A time loses what is below the minute: 14:35:27.250 becomes 14:35. The local time has the same
  // clock reading and comes out unshifted, so no zone offset is applied.
  const Case cases[] = {
      {"byte", 1209, std::uint8_t{2}, std::uint8_t{2}},
      {"byte from true", 1001, true, std::uint8_t{1}},
      {"byte from false", 1001, false, std::uint8_t{0}},
      {"uint16", 1213, std::uint16_t{397}, std::uint16_t{397}},
      {"uint32", 1040, std::uint32_t{7}, std::uint32_t{7}},
      {"text", 1048, std::string("ООО <Ромашка>"), std::string("ООО <Ромашка>")},
      {"bytes", 1077, Bytes{1, 2}, Bytes{1, 2}},
      {"time to the minute", 1012, t, TimePoint(sys_days{year{2024} / 3 / 12} + 14h + 35min)},
      {"local clock reading kept, labelled UTC", 1012,
       LocalTime((sys_days{year{2024} / 3 / 12} + 14h + 35min + 27s).time_since_epoch()),
       TimePoint(sys_days{year{2024} / 3 / 12} + 14h + 35min)},
      {"money", 1020, kxtypes::fixed::Money(5), kxtypes::fixed::Money(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TagPtr tag = NewTag(c.id, {c.value});
    ASSERT_EQ(errorText(tag), "");
    EXPECT_EQ(tag->Value, c.want);
  }
}

TEST_F(TagTree, NewTagRefusesTheWrongKind) {
  struct Case {
    const char* name;
    TagID id;
    std::vector<TagArg> values;
    std::string error;
  };
  // Types must match exactly, with no numeric conversion: the int 7 is refused for a uint32
  // although it would fit. An empty argument list is an error for a byte, while a container may
  // start empty, as the Append test shows.
  const Case cases[] = {
      {"unknown number", 4242, {std::uint8_t{1}}, "ErrorTag: Tag 4242 is unknown"},
      {"byte from text",
       1209,
       {std::string("2")},
       "Tag: 1209, error: Tag 1209. Expect byte, got string"},
      {"uint16 from uint32",
       1213,
       {std::uint32_t{1}},
       "Tag: 1213, error: Expect uint16, got uint32"},
      {"uint32 from int", 1040, {7}, "Tag: 1040, error: Expect uint32, got int"},
      {"text from bytes", 1048, {Bytes{1}}, "Tag: 1048, error: Expect string, got []uint8"},
      {"bytes from text", 1077, {std::string("x")}, "Tag: 1077, error: Expect []uint8, got string"},
      {"time from uint32",
       1012,
       {std::uint32_t{1}},
       "Tag: 1012, error: Expect time.Time, got uint32"},
      {"money from uint32",
       1020,
       {std::uint32_t{1}},
       "Tag: 1020, error: Expect kxtypes.Money, got uint32"},
      {"quantity from money",
       1023,
       {kxtypes::fixed::Money(1)},
       "Tag: 1023, error: Expect kctypes.Quantity, got kxtypes.Money"},
      {"container from text",
       1,
       {std::string("x")},
       "Tag: 1, error: Parent tag 1. Expect tags.Tag, got string"},
      {"no value", 1209, {}, "Tag: 1209, error: Tag 1209 has no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TagPtr tag = NewTag(c.id, c.values);
    EXPECT_EQ(tag->Entry().TagType, "error");
    EXPECT_EQ(errorText(tag), c.error);
  }
}

TEST_F(TagTree, RegularExpressionsCheckTextsOnlyWhenAsked) {
  // Give an entry a pattern for the test.
  testsupport::ScopedOverride saved(TagsDescription.at(1048));
  // A reference into the global dictionary, so NewTag sees the edits made below.
  TagEntry& entry = TagsDescription.at(1048);
  entry.RegExp = "^[0-9]+$";
  detail::CompileRegExp(entry);
  EXPECT_EQ(errorText(NewTag(1048, {std::string("12345")})), "");
  EXPECT_EQ(errorText(NewTag(1048, {std::string("12a")})),
            "Tag: 1048, error: Regexp <<^[0-9]+$>> not match to string <<\"12a\">>");
  // The lower-case newTag with false leaves the pattern out, so the value refused just above is
  // accepted.
  EXPECT_EQ(errorText(newTag(1048, {std::string("12a")}, false)), "");
  // Compiling a malformed pattern reports nothing here; the error appears once a value is checked
  // against it.
  entry.RegExp = "([";
  detail::CompileRegExp(entry);
  // rfind with position 0 tests for a prefix, which leaves the wording of the pattern failure
  // open.
  EXPECT_EQ(errorText(NewTag(1048, {std::string("1")}))
                .rfind("Tag: 1048, error: Regexp <<([>> match error: ", 0),
            0u)
      << errorText(NewTag(1048, {std::string("1")}));
}

TEST_F(TagTree, AppendKeepsToTheChildListAndLinksUpwards) {
  TagPtr doc = NewTag(1, {});
  ASSERT_EQ(errorText(doc), "");
  // A child the document does not list is refused and the document stays as it was.
  TagPtr refused = doc->Append(NewTag(1030, {std::string("Хлеб")}));
  // Append returns the parent on success and an error tag on refusal, so a caller that ignores the
  // result does not notice the lost child.
  EXPECT_EQ(refused->Entry().TagType, "error");
  // The message prints a child as number, required level, nostore, noprint and repeat: {1000 0
  // true true false} is level 0 with the first two flags set. Only the start of the long list is
  // compared.
  EXPECT_EQ(errorText(refused).rfind("Tag: 1, error: Parent tag 1. Tag 1030 not found in tag's "
                                     "tags list [{1000 0 true true false} {1012 1 true false "
                                     "false} ",
                                     0),
            0u)
      << errorText(refused);
  EXPECT_TRUE(doc->Children().empty());

  // An error tag (number 0) is accepted anywhere; a null child changes nothing.
  EXPECT_EQ(doc->Append(ErrorTag(nullptr, platform::Error("boom"))), doc);
  EXPECT_EQ(doc->Append(nullptr), doc);
  EXPECT_EQ(doc->Children().size(), 1u);
  // The document is still a container; the error it reports is that of its child.
  EXPECT_EQ(errorText(doc), "ErrorTag: boom");

  // Not a container.
  TagPtr text = NewTag(1048, {std::string("x")});
  EXPECT_EQ(errorText(text->Append(NewTag(1048, {std::string("y")}))),
            "Tag: 1048, error: Expect 'stlv' tag, got 'string'");

  // Top: the parent's own top when the parent has a parent, else the parent, fixed when
  // appended.
  TagPtr receipt = NewTag(3, {});
  TagPtr item = NewTag(1059, {});
  TagPtr agent = NewTag(1223, {});
  ASSERT_EQ(item->Append(agent), item);  // item has no parent yet: agent's top is item
  ASSERT_EQ(receipt->Append(item), receipt);
  TagPtr supplier = NewTag(1224, {});
  ASSERT_EQ(item->Append(supplier), item);  // item has a parent now: supplier's top is item's top
  // Appending item to receipt does not revisit item's own children, so agent keeps item as its top
  // although receipt now stands above both. Built from the root down, the same tree would give
  // receipt.
  EXPECT_EQ(agent->Top.lock(), item);
  EXPECT_EQ(item->Top.lock(), receipt);
  EXPECT_EQ(supplier->Top.lock(), receipt);
  EXPECT_EQ(supplier->Parent.lock(), item);

  // The tree does not keep itself alive.
  std::weak_ptr<Tag> gone = receipt;
  // agent and supplier are still held by local pointers, so receipt can expire only if their
  // Parent and Top links own nothing.
  receipt.reset();
  item.reset();
  EXPECT_TRUE(gone.expired());
  // item had two owners, the local pointer and receipt's child list. With both gone, agent
  // outlives its parent and reads null.
  EXPECT_EQ(agent->Parent.lock(), nullptr);
}

TEST_F(TagTree, AppendCommonTagsAppendsCopiesIgnoringRefusals) {
  TagPtr doc = NewTag(1, {});
  // The list holds tags by value. Document 1 does not list 1030, which sits in the middle, so the
  // arrival of 1009 shows that a refusal does not stop the rest.
  ListOfTag common = {*NewTag(1048, {std::string("ООО")}), *NewTag(1030, {std::string("x")}),
                      *NewTag(1009, {std::string("Адрес")})};
  EXPECT_EQ(doc->AppendCommonTags(common), doc);
  ASSERT_EQ(doc->Children().size(), 2u);
  EXPECT_EQ(doc->Children()[0]->TagID(), 1048);
  EXPECT_EQ(doc->Children()[1]->TagID(), 1009);
  EXPECT_EQ(doc->Children()[1]->Parent.lock(), doc);
}

TEST_F(TagTree, FindingChildren) {
  // Document 11 lists 1101 as repeatable, which allows two of them.
  TagPtr doc = NewTag(11, {NewTag(1101, {std::uint8_t{1}}), NewTag(1048, {std::string("a")}),
                           NewTag(1101, {std::uint8_t{3}}), NewTag(1157, {})});
  ASSERT_EQ(errorText(doc), "");
  auto codes = doc->FindList(1101);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0]->Value, TagValue(std::uint8_t{1}));
  EXPECT_EQ(codes[1]->Value, TagValue(std::uint8_t{3}));
  EXPECT_EQ(doc->FindFirst(1048)->Value, TagValue(std::string("a")));
  // A missing child gives null and not an error tag, so the pointer has to be tested before use.
  EXPECT_EQ(doc->FindFirst(1030), nullptr);
  EXPECT_EQ(FindTagInSTLV(1157, doc->Children()), doc->Children()[3]);
  // A tag that is no container has nothing to search and does not match itself.
  EXPECT_TRUE(NewTag(1048, {std::string("a")})->FindList(1048).empty());

  // Grandchildren are not looked at.
  TagPtr receipt = NewTag(3, {NewTag(1059, {NewTag(1030, {std::string("Хлеб")})})});
  EXPECT_TRUE(receipt->FindList(1030).empty());
  EXPECT_EQ(receipt->FindList(1059).size(), 1u);

  auto entry = findTagInDocList(1021, Lookup(1).TagIDs);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->Required, 2);
  EXPECT_FALSE(findTagInDocList(1101, Lookup(1).TagIDs).has_value());
}

TEST_F(TagTree, ReadUint16) {
  Bytes data{0x34, 0x12, 0x01};
  std::span<const std::uint8_t> s(data);
  EXPECT_EQ(readUint16(s), 0x1234);
  EXPECT_EQ(s.size(), 1u);
  // Reading moves the span forward. The short read consumes the last byte as well, which is why
  // the next call reports EOF and not this error again.
  EXPECT_EQ(readUint16(s).error().Message(), "Data read error. Expect 2 bytes, got 1 byte(s)");
  EXPECT_EQ(readUint16(s).error().Message(), "EOF");
}

TEST_F(TagTree, ADocumentKeepsWhatItListsAndCarriesErrorTags) {
  fiscal_store::ArchiveDocument report;
  report.DocType = 1;
  report.Tlvs = {tlv(1048, platform::EncodeCP866("ООО")), tlv(1101, {1}), tlv(1209, {2}),
                 tlv(1040, {5, 0, 0, 0})};
  TagPtr doc = NewDocumentFromArchive(report);
  ASSERT_EQ(errorText(doc), "");
  ASSERT_EQ(doc->Children().size(), 3u);  // 1101 is only in document 11: dropped silently
  EXPECT_EQ(doc->Children()[0]->TagID(), 1048);
  EXPECT_EQ(doc->Children()[1]->TagID(), 1209);
  EXPECT_EQ(doc->Children()[2]->TagID(), 1040);
  EXPECT_EQ(doc->Children()[2]->Top.lock(), doc);

  report.Tlvs.push_back(tlv(1209, {1, 2}));
  TagPtr bad = NewDocumentFromArchive(report);
  // The document keeps its own type and carries the error as a child, whereas a container decoded
  // by NewTagFromGeneric turns into an error tag as a whole.
  EXPECT_EQ(bad->Entry().TagType, "stlv");
  EXPECT_EQ(errorText(bad), "Tag: 1209, error: Tag 1209 (byte) length error. Expect 1, got 2");

  report.DocType = 4242;
  EXPECT_EQ(errorText(NewDocumentFromArchive(report)), "ErrorTag: Tag 4242 is unknown");
}

}  // namespace
}  // namespace fn::tags
