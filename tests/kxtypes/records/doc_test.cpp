/*
 * Checks how a document is written to JSON and read back, and who owns whom among turn, document
 * and lines. A document owns its lines and a line owns its discount lines, while the references
 * upwards are weak. The JSON form follows the same split: lines are nested and restored, the turn
 * is written but not restored, and a line's reference to its document is left out.
 */
#include "kxtypes/doc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_decode.h"

namespace kxtypes {
namespace {

// Builds a document with one line that has one discount line, all linked upwards. The fixture
// itself keeps the turn alive, since the document's reference to it does not.
struct Fixture {
  std::shared_ptr<Turn> turn = std::make_shared<Turn>();
  std::shared_ptr<Doc> doc = std::make_shared<Doc>();

  Fixture() {
    turn->Id = TurnID(3);
    turn->Open = true;
    doc->Id = DocID(*UUID::Parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    doc->DocType = DocumentType(0);
    doc->ParentTurn = turn;
    // Tags are filled in on the document and on the line so that their absence from the JSON shows
    // they are skipped, not merely empty.
    doc->Tags = {std::string("tag 1008")};
    doc->Tags1162Count = 2;
    auto line = std::make_shared<DocumentLine>();
    line->Description = "Хлеб";
    line->Price = Money(4500);
    line->TaxId[0] = TaxId(1);
    line->ParentDoc = doc;
    line->Excise = Money(100);
    line->Tags = {1};
    auto discount = std::make_shared<DocumentLine>();
    discount->Description = "Скидка";
    discount->ParentDoc = doc;
    line->DiscountMarkupLines.push_back(discount);
    doc->Lines.push_back(line);
  }
};

nlohmann::json asJson(const Doc& d) { return nlohmann::json::parse(platform::EncodeJSON(d)); }

TEST(DocJsonTest, LeavesOutTagsAndBackReferencesOfLines) {
  Fixture f;
  nlohmann::json j = asJson(*f.doc);
  EXPECT_FALSE(j.contains("Tags"));
  EXPECT_FALSE(j.contains("Tags1162Count"));
  EXPECT_EQ(j["Id"], "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(j["DocType"], 0);
  EXPECT_TRUE(j["Start"].is_null());
  // The turn is written as a nested object.
  EXPECT_EQ(j["ParentTurn"]["Id"], 3);
  EXPECT_EQ(j["ParentTurn"]["Open"], true);

  ASSERT_EQ(j["Lines"].size(), 1u);
  const auto& line = j["Lines"][0];
  EXPECT_FALSE(line.contains("ParentDoc"));
  EXPECT_FALSE(line.contains("Tags"));
  EXPECT_EQ(line["Description"], "Хлеб");
  EXPECT_EQ(line["Price"], 4500);
  // The fixture sets just the first of four tax slots, and the unset ones are written as 0.
  EXPECT_EQ(line["TaxId"], nlohmann::json::parse("[1,0,0,0]"));
  EXPECT_EQ(line["Excise"], 100);
  EXPECT_TRUE(line["CountryOfOrigin"].is_null());
  EXPECT_EQ(line["AgentData"], nlohmann::json::object());
  ASSERT_EQ(line["DiscountMarkupLines"].size(), 1u);
  EXPECT_EQ(line["DiscountMarkupLines"][0]["Description"], "Скидка");
  EXPECT_FALSE(line["DiscountMarkupLines"][0].contains("ParentDoc"));
}

TEST(DocOwnershipTest, BackReferencesDoNotKeepTheirTargetsAlive) {
  Fixture f;
  std::weak_ptr<Doc> doc = f.doc;
  std::weak_ptr<DocumentLine> line = f.doc->Lines[0];
  // This drops the last owning reference; had a line held its document strongly, the two would
  // keep each other alive.
  f.doc.reset();
  // The lines pointed back at the document, yet it is gone, and its lines with it.
  EXPECT_TRUE(doc.expired());
  EXPECT_TRUE(line.expired());

  Fixture g;
  // With its owner gone the turn cannot be locked any more, so the document writes null in its
  // place.
  g.turn.reset();
  nlohmann::json j = asJson(*g.doc);
  EXPECT_TRUE(j["ParentTurn"].is_null());
}

TEST(DocJsonTest, ReadsTheLinesBackButNotTheTurn) {
  Fixture f;
  // A null line must survive the round trip as null and keep its position, which is why two lines
  // are expected back.
  f.doc->Lines.push_back(nullptr);
  auto back = platform::FromJSON<Doc>(platform::EncodeJSON(*f.doc));
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(back->Id, f.doc->Id);
  EXPECT_TRUE(back->ParentTurn.expired());
  ASSERT_EQ(back->Lines.size(), 2u);
  ASSERT_NE(back->Lines[0], nullptr);
  EXPECT_EQ(back->Lines[1], nullptr);
  const DocumentLine& line = *back->Lines[0];
  EXPECT_EQ(line.Description, "Хлеб");
  EXPECT_EQ(line.Excise, Money(100));
  EXPECT_EQ(line.TaxId[0], TaxId(1));
  ASSERT_EQ(line.DiscountMarkupLines.size(), 1u);
  EXPECT_EQ(line.DiscountMarkupLines[0]->Description, "Скидка");
  // The copy writes what the original writes, but for the turn it has no reference to.
  nlohmann::json original = asJson(*f.doc);
  // The turn is the one expected difference, so it is blanked before the whole trees are compared.
  original["ParentTurn"] = nullptr;
  EXPECT_EQ(asJson(*back), original);
}

}  // namespace
}  // namespace kxtypes
