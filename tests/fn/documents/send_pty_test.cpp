// A document built from tags goes to the simulated drive over a pseudo-terminal: the real
// connection and framing, one document-data request (0x07) per value of the encoded container,
// and the drive's refusal of a tag it does not accept.

#include <gtest/gtest.h>

#include <algorithm>

#include "fn/documents/documents.h"
#include "fn/tags/print/print_fixture.h"
#include "fnsim/scenario.h"
#include "support/simulated_drive.h"

namespace fn::documents {
namespace {

using namespace fn::tags::testing;
using fn::tags::TagPtr;

using kxtypes::fixed::Money;
using Bytes = std::vector<std::uint8_t>;

class SendPtyTest : public Printing {
 protected:
  void Start(const std::string& json) {
    auto scenario = fnsim::ParseScenario(json);
    ASSERT_TRUE(scenario.has_value()) << scenario.error().Message();
    auto started = drive_.Start(std::move(*scenario));
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    sim_ = &drive_.Sim();
  }

  testsupport::SimulatedDrive drive_;
  fnsim::Simulator* sim_ = nullptr;
};

// A cash receipt with one item, and the buyer's address when asked.
TagPtr receipt(bool withBuyer) {
  std::vector<TagPtr> children = {
      tag(1054, {std::uint8_t{1}}),
      tag(1048, {std::string("ООО \"Ромашка\"")}),
      tag(1012, {at(2024, 5, 17, 9, 3)}),
      container(1059, {tag(1214, {std::uint8_t{4}}), tag(1030, {std::string("Хлеб")}),
                       tag(1079, {Money(4500)}), tag(1023, {qty(1, 0)}),
                       tag(1199, {std::uint8_t{1}}), tag(1043, {Money(4500)})}),
      tag(1020, {Money(4500)}),
      tag(1031, {Money(4500)}),
      tag(1081, {Money(0)}),
      tag(1215, {Money(0)}),
      tag(1216, {Money(0)}),
      tag(1217, {Money(0)}),
      tag(1102, {Money(750)}),
      tag(1103, {Money(0)}),
      tag(1104, {Money(0)}),
      tag(1105, {Money(0)}),
      tag(1106, {Money(0)}),
      tag(1107, {Money(0)}),
      tag(1209, {std::uint8_t{2}}),
      tag(1018, {std::string("7701234560")}),
      tag(1055, {std::uint8_t{1}}),
      tag(1037, {std::string("0001234567002579")}),
      tag(1196, {std::string("t=20240517T0903&s=45.00")}),
  };
  if (withBuyer) children.push_back(tag(1008, {std::string("buyer@example.ru")}));
  return container(3, children);
}

TEST_F(SendPtyTest, DocumentReachesTheDriveValueByValue) {
  Start(R"({"number": "9960440300123456", "refused_tags": [1008]})");
  auto doc = receipt(false);
  auto sent = Send(drive_.Line(), *doc);
  ASSERT_TRUE(sent.has_value()) << sent.error().Message();

  // Every value the receipt stores, in tree order, each after 0x07.
  auto encoded = std::dynamic_pointer_cast<fiscal_store::STLV>(doc->TLV());
  ASSERT_NE(encoded, nullptr);
  std::vector<Bytes> expected;
  for (const auto& member : encoded->Tlvs) {
    Bytes request{0x07};
    const Bytes wire = member->ToByteArray();
    request.insert(request.end(), wire.begin(), wire.end());
    expected.push_back(request);
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(sim_->Requests(), expected);
  // The item goes as one structured value: 1059 with its children inside.
  const Bytes item{0x07, 0x23, 0x04};
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&item](const Bytes& r) {
    return r.size() > 3 && Bytes(r.begin(), r.begin() + 3) == item;
  }));
}

TEST_F(SendPtyTest, DriveRefusesATag) {
  Start(R"({"number": "9960440300123456", "refused_tags": [1008]})");
  auto sent = Send(drive_.Line(), *receipt(true));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().Message(), "TagNotAllowed");
  EXPECT_EQ(sent.error().DriveCode(), 11);
  const auto requests = sim_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(Bytes(requests.back().begin(), requests.back().begin() + 3), (Bytes{0x07, 0xF0, 0x03}));
}

}  // namespace
}  // namespace fn::documents
