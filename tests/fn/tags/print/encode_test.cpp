// Checking documents against the dictionary and encoding them into the drive's TLV values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal_store/tlv/tlv.h"
#include "fn/tags/tags.h"
#include "print_fixture.h"

namespace fn::tags::testing {
namespace {

using kxtypes::fixed::Money;
using Bytes = std::vector<std::uint8_t>;

class EncodeTest : public Printing {};

// The full list passes first, so each refusal after it comes from the one change made to the list.
TEST_F(EncodeTest, RequiredAndRepeatedChildren) {
  EXPECT_TRUE(container(1, registrationChildren())->Check().has_value());

  auto missing = container(1, without(registrationChildren(), 1048))->Check();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(),
            "Required tag 1048 (level 1, type string, document format v1_05, name is "
            "\"Наименование пользователя\") not present");

  // 1040 is required but the drive supplies it; 1040 is absent from the full list anyway.
  EXPECT_TRUE(container(1, without(registrationChildren(), 1040))->Check().has_value());

  // The full list already holds a 1048, so adding another makes the two that the message counts.
  auto twice = registrationChildren();
  twice.push_back(tag(1048, {std::string("ООО Лютик")}));
  auto repeated = container(1, twice)->Check();
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().Message(), "Non repeat tag 1048 found more (2) then once");

  // Document 11 accepts two 1101 children: whether a child may repeat is decided by its place in
  // the container's list, not by a general ban on duplicates.
  auto rereg = registrationChildren();
  rereg.push_back(tag(1021, {std::string("Иванова")}));
  rereg.push_back(tag(1101, {std::uint8_t{1}}));
  rereg.push_back(tag(1101, {std::uint8_t{2}}));
  EXPECT_TRUE(container(11, rereg)->Check().has_value());
}

// What a turn-opening report needs from the register.
std::vector<TagPtr> openingChildren() {
  // Makes new tags on each call, so a test may add to or remove from its list without touching
  // another's.
  return {tag(1012, {at(2024, 3, 7, 9, 5)}),      tag(1209, {std::uint8_t{2}}),
          tag(1018, {std::string("7701234560")}), tag(1188, {std::string("3.5.66")}),
          tag(1189, {std::uint8_t{2}}),           tag(1037, {std::string("0001234567002579")})};
}

// The list has two faults, a missing 1018 and an empty 1021. The message names 1018, which shows
// that the container's list is checked before the scripts of its children.
TEST_F(EncodeTest, ListChecksComeBeforeTheChildrensScripts) {
  auto children = without(openingChildren(), 1018);
  children.push_back(tag(1021, {std::string()}));
  auto st = container(2, children)->Check();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "Required tag 1018 (level 1, type string, document format v1_05, name is \"ИНН "
            "пользователя\") not present");
}

TEST_F(EncodeTest, CheckScriptsOfChildren) {
  // The same empty 1021 as in the test above, but with 1018 present, so the check now gets as far
  // as the child's script.
  auto children = openingChildren();
  children.push_back(tag(1021, {std::string()}));
  auto st = container(2, children)->Check();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "Tag 1021 (1021_check.ank) Не задан кассир (1021)");

  // This document also lacks 1048, which is required in it. The child's own error is reported
  // instead, so error tags are looked at before the required list.
  auto bad = container(1, {ErrorTag(nullptr, platform::Error("broken"))});
  auto err = bad->Check();
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(), "ErrorTag: broken");
}

// A tag that cannot be encoded has a null TLV, which becomes an empty list here. That cannot be
// mistaken for an encoded value, as even an empty one has its four header bytes.
Bytes wire(const fiscal_store::TLVRef& tlv) { return tlv ? tlv->ToByteArray() : Bytes{}; }

TEST_F(EncodeTest, ValuesByType) {
  using namespace fiscal_store;
  struct Case {
    std::string name;
    TagPtr tag;
    Bytes want;
  };
  // Each value starts with the number and the length, two bytes each, low byte first: 1209 is
  // 0x04B9, written B9 04. Money drops its high zero bytes, so 12345 = 0x3039 takes two. A
  // quantity puts the count of decimal places before the digits: 3, then 1500 = 0x05DC. The year
  // 2040 gives 2208988800 seconds, more than a signed 32-bit number holds.
  const std::vector<Case> cases = {
      {"byte", tag(1209, {std::uint8_t{2}}), {0xB9, 0x04, 0x01, 0x00, 0x02}},
      {"uint32", tag(1040, {std::uint32_t{0x01020304}}), {0x10, 0x04, 0x04, 0x00, 4, 3, 2, 1}},
      {"fixed-length text padded",
       tag(1018, {std::string("7701234560")}),
       {0xFA, 0x03, 0x0C, 0x00, '7', '7', '0', '1', '2', '3', '4', '5', '6', '0', ' ', ' '}},
      {"text in CP866", tag(1048, {std::string("Аб")}), {0x18, 0x04, 0x02, 0x00, 0x80, 0xA1}},
      {"money as kopecks", tag(1020, {Money(12345)}), {0xFC, 0x03, 0x02, 0x00, 0x39, 0x30}},
      {"quantity", tag(1023, {qty(1500, -3)}), {0xFF, 0x03, 0x03, 0x00, 0x03, 0xDC, 0x05}},
      {"unixtime", tag(1012, {at(2040, 1, 1)}), {0xF4, 0x03, 0x04, 0x00, 0x80, 0x7E, 0xAA, 0x83}},
      {"bytes", tag(1077, {Bytes{1, 2, 3, 4, 5, 6}}), {0x35, 0x04, 0x06, 0x00, 1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wire(c.tag->TLV()), c.want);
  }
  // The cast gives null when the value is of another TLV class, so the next check must come before
  // the access to Value.
  auto money = std::dynamic_pointer_cast<VLN>(tag(1020, {Money(12345)})->TLV());
  ASSERT_NE(money, nullptr);
  EXPECT_EQ(money->Value, platform::Decimal::FromInt(12345));
  EXPECT_EQ(ErrorTag(nullptr, platform::Error("x"))->TLV(), nullptr);
}

// A TLV value's length field has 16 bits: a longer byte list is refused, never written with a
// length cut to 16 bits in front of all its bytes.
TEST_F(EncodeTest, ByteListLongerThanAValueHoldsIsRefused) {
  struct Case {
    std::size_t size;
    std::string refusal;  // empty: encoded
  };
  // The limit is 2^16 - 1 = 65535. Cut to 16 bits, 65536 would be written as length 0 and 65537 as
  // length 1, each followed by all of its bytes.
  const Case cases[] = {
      {65534, ""},
      {65535, ""},
      {65536, "Tag 1162. Value of 65536 bytes is longer than 65535"},
      {65537, "Tag 1162. Value of 65537 bytes is longer than 65535"},
      {200000, "Tag 1162. Value of 200000 bytes is longer than 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    auto code = tag(1162, {Bytes(c.size, 0x41)});
    auto item = container(1059, {tag(1030, {std::string("Вода")}), tag(1043, {Money(100)}), code});
    // An overlong list does not stop the tags from being built. The refusal comes later, from
    // Check as a message and from TLV as a null value.
    ASSERT_FALSE(item->IsError());
    const Bytes bytes = wire(code->TLV());
    const auto checked = item->Check();
    if (c.refusal.empty()) {
      ASSERT_EQ(bytes.size(), 4 + c.size);
      // Puts the length together again from its low and high byte; the shift binds tighter than
      // the |.
      EXPECT_EQ(bytes[2] | bytes[3] << 8, static_cast<int>(c.size));
      EXPECT_TRUE(checked.has_value()) << checked.error().Message();
    } else {
      EXPECT_TRUE(bytes.empty());
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().Message(), c.refusal);
      // The container leaves the refused value out rather than write it wrongly.
      const Bytes itemBytes = wire(item->TLV());
      // What remains is the header and two short children, far below the bound, while the refused
      // value alone would bring over 65536 bytes.
      EXPECT_LT(itemBytes.size(), std::size_t{100});
    }
  }
}

// Of four children two are written, 1031 before 1048 as they were added. Each takes 4 + 1 bytes,
// which gives the container its length of 0x0A.
TEST_F(EncodeTest, ContainerKeepsTreeOrderAndSkipsWhatIsNotStored) {
  auto receipt = container(3, {tag(1031, {Money(100)}), tag(1012, {at(2024, 3, 7)}),
                               tag(1048, {std::string("A")}), tag(1020, {Money(100)})});
  // 1012 and 1020 are "nostore" in a receipt.
  EXPECT_EQ(wire(receipt->TLV()), (Bytes{0x03, 0x00, 0x0A, 0x00, 0x07, 0x04, 0x01, 0x00, 0x64, 0x18,
                                         0x04, 0x01, 0x00, 'A'}));

  // A deprecated child is left out even when its list entry would store it.
  auto fee = tag(1010, {Money(5)});
  ASSERT_TRUE(fee->Entry().Deprecated);
  auto other = container(3, {fee});
  // With every NoStore flag cleared, only the deprecation of 1010 can keep it out. The container
  // is still written, with length 0.
  for (auto& entry : ownEntry(*other).TagIDs) entry.NoStore = false;
  EXPECT_EQ(wire(other->TLV()), (Bytes{0x03, 0x00, 0x00, 0x00}));
}

TEST_F(EncodeTest, Tag1212NotSentWhenTheSettingSaysSo) {
  // A function and not one shared tag, so that the item is made anew from the dictionary as loaded
  // at that moment.
  auto itemWith1212 = [] {
    return container(1059, {tag(1212, {std::uint8_t{1}}), tag(1043, {Money(1)})});
  };
  EXPECT_EQ(wire(itemWith1212()->TLV()), (Bytes{0x23, 0x04, 0x0A, 0x00, 0xBC, 0x04, 0x01, 0x00,
                                                0x01, 0x13, 0x04, 0x01, 0x00, 0x01}));
  fakeTables()->bools.insert({kxtypes::tables::NotSendTag1212.TableNo,
                              kxtypes::tables::NotSendTag1212.RowNo,
                              kxtypes::tables::NotSendTag1212.FieldNo});
  // The setting was changed after the dictionary was loaded, so the dictionary is loaded again
  // before the next item is built. The length then falls from 0x0A to 0x05, the five bytes of
  // 1212.
  loadDictionary();
  EXPECT_EQ(wire(itemWith1212()->TLV()),
            (Bytes{0x23, 0x04, 0x05, 0x00, 0x13, 0x04, 0x01, 0x00, 0x01}));
  // Puts the shared tables and the dictionary back for later tests. The checks above are EXPECTs,
  // which do not end the test, so a mismatch still reaches this line.
  fakeTables()->bools.clear();
  loadDictionary();
}

}  // namespace
}  // namespace fn::tags::testing
