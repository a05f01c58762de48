// Sending documents built from tags over a scripted drive connection: one document-data request
// per stored value, the drive's refusal, and nothing sent for a document that fails its checks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fiscal_store/transport/transport.h"
#include "fn/documents/documents.h"
#include "fn/tags/print/print_fixture.h"
#include "support/scripted_transport.h"

namespace fn::documents {
namespace {

using namespace fn::tags::testing;
using Bytes = std::vector<std::uint8_t>;

class SendTest : public Printing {
 protected:
  void Answer(const Bytes& message) {
    drive_->steps.push_back({testsupport::Response(message), {}});
  }

  std::shared_ptr<testsupport::ScriptedTransport> drive_ =
      std::make_shared<testsupport::ScriptedTransport>();
};

TEST_F(SendTest, SendsEachValueAndReportsARefusal) {
  auto doc = container(1, registrationChildren());
  for (int i = 0; i < 6; ++i) Answer({0x00});
  auto ok = Send(*drive_, *doc);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  // 1012 and 1018 and 1037 are "nostore" in a registration report.
  ASSERT_EQ(drive_->requests.size(), 6u);
  EXPECT_EQ(drive_->requests[0], (Bytes{0x07, 0xB9, 0x04, 0x01, 0x00, 0x02}));
  EXPECT_TRUE(drive_->steps.empty());

  drive_->requests.clear();
  Answer({0x00});
  Answer({0x0B, 0x18, 0x04});
  auto refused = Send(*drive_, *container(1, registrationChildren()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "TagNotAllowed");
  EXPECT_EQ(refused.error().DriveCode(), 0x0B);
  EXPECT_EQ(drive_->requests.size(), 2u);

  // Nothing goes to the drive for a document that fails its checks, or for a lone value.
  drive_->requests.clear();
  EXPECT_FALSE(Send(*drive_, *container(1, without(registrationChildren(), 1048))).has_value());
  auto lone = Send(*drive_, *tag(1048, {std::string("x")}));
  ASSERT_FALSE(lone.has_value());
  EXPECT_EQ(lone.error().Message(),
            "Tag 1048 of type 'string' is not a container, nothing to send");
  EXPECT_TRUE(drive_->requests.empty());
}

}  // namespace
}  // namespace fn::documents
