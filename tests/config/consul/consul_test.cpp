/*
 * Checks how a prefix listing from Consul KV becomes the list of TLM hosts, and what is logged on
 * the way. Each test scripts a fake client's answer, installs it with SetClient, then calls
 * GetTLMHosts or the lower-level getListByPrefix. The installed client is state shared between
 * tests, so teardown clears it.
 */
#include "config/consul/consul.h"

#include <gtest/gtest.h>

#include "config/consul/detail.h"
#include "config/fake_kv_client.h"
#include "platform/log.h"

namespace config::consul {
namespace {

using testing::FakeKVClient;

class ConsulTest : public ::testing::Test {
 protected:
  // The host list is logged at debug level, and the exact log comparisons below include that line.
  void SetUp() override { platform::log::SetLevel(platform::log::Level::Debug); }
  void TearDown() override { SetClient(nullptr); }

  std::shared_ptr<FakeKVClient> install(platform::Result<std::vector<KVPair>> answer) {
    auto c = std::make_shared<FakeKVClient>(std::move(answer));
    SetClient(c);
    return c;
  }
};

TEST_F(ConsulTest, WithoutClientTheListIsEmptyAndNotAnError) {
  platform::log::Capture log;
  auto list = detail::getListByPrefix("tlm/hosts/");
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(log.Contains("warning No Consul KV\n")) << log.Text();

  platform::log::Capture log2;
  EXPECT_TRUE(GetTLMHosts().empty());
  EXPECT_EQ(log2.Text(), "warning No Consul KV\ndebug TLM hosts: []\n");
}

TEST_F(ConsulTest, StoreErrorIsLoggedAndGivesAnEmptyList) {
  install(platform::Fail("Get \"http://127.0.0.1:8500/v1/kv/tlm/hosts/\": connection refused"));
  platform::log::Capture log;
  // The lower level passes the store's error on unchanged; GetTLMHosts turns it into a log line
  // and an empty list.
  auto list = detail::getListByPrefix("tlm/hosts/");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().Message(),
            "Get \"http://127.0.0.1:8500/v1/kv/tlm/hosts/\": connection refused");

  platform::log::Capture log2;
  EXPECT_TRUE(GetTLMHosts().empty());
  EXPECT_EQ(log2.Text(),
            "error Consul GET error: Get \"http://127.0.0.1:8500/v1/kv/tlm/hosts/\": connection "
            "refused\ndebug TLM hosts: []\n");
}

TEST_F(ConsulTest, ValuesComeInStoreOrderEmptyOnesIncluded) {
  auto client = install(std::vector<KVPair>{
      {"tlm/hosts/", ""}, {"tlm/hosts/b", "10.0.0.2:7000"}, {"tlm/hosts/a", "10.0.0.1:7000"}});
  platform::log::Capture log;
  EXPECT_EQ(GetTLMHosts(), (std::vector<std::string>{"", "10.0.0.2:7000", "10.0.0.1:7000"}));
  EXPECT_EQ(client->prefixes, (std::vector<std::string>{"tlm/hosts/"}));
  // Values are joined by single spaces, so the empty first value shows only as the space after the
  // bracket.
  EXPECT_EQ(log.Text(), "debug TLM hosts: [ 10.0.0.2:7000 10.0.0.1:7000]\n");
}

TEST_F(ConsulTest, ValuesAreRawBytes) {
  // The explicit length 3 keeps the bytes after the NUL; without it the string would end at "a".
  install(std::vector<KVPair>{{"k", std::string("a\0b", 3)}});
  EXPECT_EQ(GetTLMHosts(), (std::vector<std::string>{std::string("a\0b", 3)}));
}

TEST_F(ConsulTest, RemovingTheClientReturnsToNoHandle) {
  auto client = install(std::vector<KVPair>{{"tlm/hosts/a", "h"}});
  ASSERT_EQ(GetTLMHosts().size(), 1u);
  SetClient(nullptr);
  platform::log::Capture log;
  EXPECT_TRUE(GetTLMHosts().empty());
  EXPECT_TRUE(log.Contains("No Consul KV"));
  // Still one prefix: the second GetTLMHosts never reached the removed client, which this test's
  // own pointer keeps alive.
  EXPECT_EQ(client->prefixes.size(), 1u);
}

}  // namespace
}  // namespace config::consul
