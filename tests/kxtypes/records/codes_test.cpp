/*
 * Checks the one-byte code types at the edges of their ranges: the name, the validity test and the
 * raw byte of each document type, and the accepted ranges of the line codes.
 */
#include "kxtypes/codes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kxtypes {
namespace {

TEST(DocumentTypeTest, NamesAndValidity) {
  struct Case {
    std::uint8_t v;
    std::string name;
    bool valid;
  };
  // Having a name does not make a code valid: 128, 129, 144, 145 and 255 print a name yet fail
  // IsValid(), while 0 to 3 pass. Codes 4 and 127 have neither.
  const Case cases[] = {
      {0, "ПРИХОД", true},
      {1, "РАСХОД", true},
      {2, "ВОЗВРАТ ПРИХОДА", true},
      {3, "ВОЗВРАТ РАСХОДА", true},
      {4, "", false},
      {128, "КОРР. ПРИХОДА", false},
      {129, "КОРР. РАСХОДА", false},
      {144, "ВНЕСЕНИЕ", false},
      {145, "ВЫПЛАТА", false},
      {255, "*** ANYDOC ***", false},
      {127, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.v));
    DocumentType t(c.v);
    EXPECT_EQ(t.String(), c.name);
    EXPECT_EQ(t.IsValid(), c.valid);
    EXPECT_EQ(t.Byte(), c.v);
    EXPECT_THAT(t.Bytes(), ::testing::ElementsAre(c.v));
  }
}

TEST(LineCodesTest, TaxIdCountsFromOneAndTheDriveFromZero) {
  EXPECT_FALSE(TaxId(0).IsValid());
  EXPECT_TRUE(TaxId(1).IsValid());
  EXPECT_TRUE(TaxId(6).IsValid());
  EXPECT_FALSE(TaxId(7).IsValid());
  // The drive's number is one less than the tax id, so 1 to 6 become 0 to 5.
  EXPECT_EQ(TaxId(1).FNTaxId(), 0);
  EXPECT_EQ(TaxId(6).FNTaxId(), 5);
}

TEST(LineCodesTest, PayAttribRunsFromZeroToSeven) {
  EXPECT_TRUE(PayAttrib(0).IsValid());
  EXPECT_TRUE(PayAttrib(7).IsValid());
  EXPECT_FALSE(PayAttrib(8).IsValid());
  EXPECT_EQ(PayAttrib(5).Byte(), 5);
}

}  // namespace
}  // namespace kxtypes
