#include "state/local_addresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "platform/log.h"

namespace state {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These values reappear in the exact log text expected further down, so change both together.
NetInterface eth0() {
  return {2,
          1500,
          "eth0",
          {0x02, 0x42, 0xac, 0x11, 0x00, 0x02},
          IFF_UP | IFF_BROADCAST | IFF_MULTICAST | IFF_RUNNING};
}

// Set bits give the prefix: three bytes of 255 are 24 ones, shown as /24, and eight bytes of 0xff
// are shown as /64.
const std::vector<std::uint8_t> mask24{255, 255, 255, 0};
const std::vector<std::uint8_t> mask64{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                       0,    0,    0,    0,    0,    0,    0,    0};

TEST(SelectLocalIPsTest, ChoosesTheIPv4AddressesOfEth0Only) {
  NetInterface lo{1, 65536, "lo", {}, IFF_UP | IFF_LOOPBACK | IFF_RUNNING};
  NetInterface eth1{3, 1500, "eth1", {0x02, 0, 0, 0, 0, 1}, IFF_UP};
  NetInterface veth0{4, 1500, "veth0", {}, IFF_UP};
  NetInterface eth00{5, 1500, "eth00", {}, IFF_UP};
  struct Case {
    std::string name;
    std::vector<InterfaceAddress> addresses;
    std::vector<std::string> ips;
  };
  const std::vector<Case> cases = {
      {"no interfaces", {}, {}},
      {"no eth0",
       {{lo, "127.0.0.1", {255, 0, 0, 0}}, {eth1, "10.0.0.7", mask24}, {veth0, "10.1.0.1", mask24}},
       {}},
      {"one IPv4 and one IPv6",
       {{eth0(), "192.168.1.5", mask24}, {eth0(), "fe80::42:acff:fe11:2", mask64}},
       {"192.168.1.5"}},
      {"eth0 among others, two IPv4 kept in order",
       {{lo, "127.0.0.1", {255, 0, 0, 0}},
        {eth0(), "10.0.0.2", mask24},
        {eth1, "10.0.0.7", mask24},
        {eth0(), "192.0.2.9", mask24},
        {eth00, "10.9.9.9", mask24}},
       {"10.0.0.2", "192.0.2.9"}},
      {"IPv6 only", {{eth0(), "2001:db8::1", mask64}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelectLocalIPs(c.addresses), c.ips);
  }
}

TEST(SelectLocalIPsTest, LogsEachAddressOfEth0AndTheChoice) {
  platform::log::Capture log;
  const std::vector<InterfaceAddress> addresses{
      {NetInterface{1, 65536, "lo", {}, IFF_UP | IFF_LOOPBACK}, "127.0.0.1", {255, 0, 0, 0}},
      {eth0(), "192.168.1.5", mask24},
      {eth0(), "fe80::1", mask64},
  };
  EXPECT_THAT(SelectLocalIPs(addresses), ElementsAre("192.168.1.5"));
  const std::string iface =
      "{Index:2 MTU:1500 Name:eth0 HardwareAddr:02:42:ac:11:00:02 "
      "Flags:up|broadcast|multicast|running}";
  // Order matters: each eth0 address is logged with its interface, a chosen one is followed at
  // once by its Local IP line, and the list comes last. The lo address leaves no line; the IPv6
  // one is logged but not chosen.
  const std::string expected = "debug address: 192.168.1.5/24, iface: " + iface +
                               "\n"
                               "debug Local IP: 192.168.1.5\n"
                               "debug address: fe80::1/64, iface: " +
                               iface +
                               "\n"
                               "debug IPs: [192.168.1.5]\n";
  EXPECT_EQ(log.Text(), expected);
}

TEST(SelectLocalIPsTest, LogsAnEmptyListWhenNothingIsFound) {
  platform::log::Capture log;
  EXPECT_THAT(SelectLocalIPs({}), IsEmpty());
  EXPECT_EQ(log.Text(), "debug IPs: []\n");
}

TEST(AddressTextTest, PrefixOrHexMask) {
  struct Case {
    InterfaceAddress address;
    std::string text;
  };
  const Case cases[] = {
      {{eth0(), "10.0.0.1", {255, 255, 255, 255}}, "10.0.0.1/32"},
      {{eth0(), "10.0.0.1", {0, 0, 0, 0}}, "10.0.0.1/0"},
      {{eth0(), "10.0.0.1", {255, 255, 240, 0}}, "10.0.0.1/20"},
      {{eth0(), "10.0.0.1", {255, 0, 255, 0}}, "10.0.0.1/ff00ff00"},
      {{eth0(), "10.0.0.1", {}}, "10.0.0.1"},
      {{eth0(), "fe80::1", mask64}, "fe80::1/64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AddressText(c.address), c.text);
  }
}

TEST(InterfaceTextTest, FlagsAndHardwareAddress) {
  EXPECT_EQ(InterfaceText({1, 65536, "lo", {}, IFF_UP | IFF_LOOPBACK | IFF_RUNNING}),
            "{Index:1 MTU:65536 Name:lo HardwareAddr: Flags:up|loopback|running}");
  // IFF_NOARP is set too but gets no name in the text.
  EXPECT_EQ(InterfaceText({7, 1400, "tun0", {}, IFF_POINTOPOINT | IFF_NOARP}),
            "{Index:7 MTU:1400 Name:tun0 HardwareAddr: Flags:pointtopoint}");
  // Address bytes are lower-case and padded to two digits, 0x0C giving 0c, and an empty flag set
  // prints as 0.
  EXPECT_EQ(InterfaceText({9, 0, "x", {0xAB, 0x0C}, 0}),
            "{Index:9 MTU:0 Name:x HardwareAddr:ab:0c Flags:0}");
}

// The host listing, checked on the loopback interface that every Linux host has.
TEST(ListInterfaceAddressesTest, FindsTheLoopbackAddress) {
  const auto addresses = ListInterfaceAddresses();
  const InterfaceAddress* loopback = nullptr;
  for (const auto& a : addresses) {
    if (a.IP == "127.0.0.1") loopback = &a;
  }
  if (loopback == nullptr) GTEST_SKIP() << "this host lists no 127.0.0.1";
  EXPECT_EQ(loopback->Interface.Name, "lo");
  EXPECT_NE(loopback->Interface.Flags & IFF_LOOPBACK, 0u);
  EXPECT_GT(loopback->Interface.Index, 0);
  EXPECT_GT(loopback->Interface.MTU, 0);
  EXPECT_EQ(AddressText(*loopback), "127.0.0.1/8");
  // Grouped by interface: once another interface's addresses start, lo's do not return.
  std::vector<std::string> order;
  for (const auto& a : addresses) {
    // Collapses runs of one name: lo, lo, eth0 gives lo, eth0, whereas lo, eth0, lo would keep lo
    // twice and fail the count.
    if (order.empty() || order.back() != a.Interface.Name) order.push_back(a.Interface.Name);
  }
  EXPECT_EQ(std::ranges::count(order, "lo"), 1);
}

}  // namespace
}  // namespace state
