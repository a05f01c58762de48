/*
 * Turns the kernel's getifaddrs list into plain values and picks the dotted addresses of one
 * interface from them. ListInterfaceAddresses walks the list twice, first to complete the
 * interfaces and then to attach the addresses, and copies what it needs before the list is freed.
 * SelectLocalIPs works on those values alone and logs them through AddressText and InterfaceText.
 * A failed MTU query gives 0 and an address that cannot be put into text is left out, so neither
 * ends the listing.
 */
#include "state/local_addresses.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/log.h"

namespace state {
namespace {

constexpr std::string_view localInterface = "eth0";

// "eth0:1" -> "eth0": the kernel labels alias addresses, they belong to the interface.
std::string interfaceName(const char* label) {
  std::string name = label != nullptr ? label : "";
  if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
  return name;
}

int interfaceMTU(const std::string& name) {
  // The ioctl needs some socket to go through; this one is never bound or connected. Failure here
  // or in the ioctl gives 0.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  ifreq req{};
  // Copies at most IFNAMSIZ - 1 characters into the zeroed request, so the name stays terminated
  // even when cut.
  std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
  int mtu = ::ioctl(fd, SIOCGIFMTU, &req) == 0 ? req.ifr_mtu : 0;
  ::close(fd);
  return mtu;
}

std::string ipText(const sockaddr* sa) {
  std::array<char, INET6_ADDRSTRLEN> buf{};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    if (::inet_ntop(AF_INET, &in->sin_addr, buf.data(), buf.size()) == nullptr) return {};
    return buf.data();
  }
  // Every family but AF_INET is read as IPv6 here, so the caller must have filtered out the
  // others.
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
  if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
    // An IPv4 address carried in IPv6 form reads as the IPv4 address.
    if (::inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], buf.data(), buf.size()) == nullptr) {
      return {};
    }
    return buf.data();
  }
  if (::inet_ntop(AF_INET6, &in6->sin6_addr, buf.data(), buf.size()) == nullptr) return {};
  return buf.data();
}

// `family` is that of the address the mask belongs to and decides how the mask is read; its own
// sa_family is not consulted.
std::vector<std::uint8_t> maskBytes(const sockaddr* sa, int family) {
  if (sa == nullptr) return {};
  if (family == AF_INET) {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
    return {p, p + 4};
  }
  const auto* p = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr;
  return {p, p + 16};
}

// The number of leading one bits when the mask is ones followed by zeros, else -1.
int prefixLength(const std::vector<std::uint8_t>& mask) {
  int ones = 0;
  bool zeroSeen = false;
  for (std::uint8_t b : mask) {
    for (int bit = 7; bit >= 0; --bit) {
      bool one = ((b >> bit) & 1) != 0;
      if (one && zeroSeen) return -1;
      if (one) {
        ++ones;
      } else {
        zeroSeen = true;
      }
    }
  }
  return ones;
}

}  // namespace

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return {};
  // Frees the list on every return; the entries both loops walk belong to it.
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);

  // First the interfaces (with their hardware addresses), in the host's order.
  std::vector<NetInterface> interfaces;
  auto find = [&](const std::string& name) {
    return std::ranges::find(interfaces, name, &NetInterface::Name);
  };
  for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
    std::string name = interfaceName(a->ifa_name);
    auto it = find(name);
    if (it == interfaces.end()) {
      NetInterface iface;
      iface.Name = name;
      iface.Index = static_cast<int>(::if_nametoindex(name.c_str()));
      iface.MTU = interfaceMTU(name);
      iface.Flags = a->ifa_flags;
      interfaces.push_back(std::move(iface));
      // push_back may move the elements and invalidate `it`, so it is taken anew.
      it = std::prev(interfaces.end());
    }
    // The AF_PACKET entry carries the hardware address; its flags replace those of the entry that
    // first named the interface. An entry may have no address at all, hence the null check.
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      it->HardwareAddr.assign(ll->sll_addr, ll->sll_addr + ll->sll_halen);
      it->Flags = a->ifa_flags;
    }
  }
  // Then their IP addresses, grouped by interface.
  std::vector<InterfaceAddress> result;
  // A separate pass, because each result holds a copy of its interface, which must already have
  // its hardware address and final flags.
  for (const NetInterface& iface : interfaces) {
    for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || interfaceName(a->ifa_name) != iface.Name) continue;
      int family = a->ifa_addr->sa_family;
      if (family != AF_INET && family != AF_INET6) continue;
      std::string ip = ipText(a->ifa_addr);
      if (ip.empty()) continue;
      result.push_back({iface, std::move(ip), maskBytes(a->ifa_netmask, family)});
    }
  }
  return result;
}

std::vector<std::string> SelectLocalIPs(std::span<const InterfaceAddress> addresses) {
  std::vector<std::string> ips;
  for (const InterfaceAddress& address : addresses) {
    if (address.Interface.Name != localInterface) continue;
    platform::log::Debugf("address: {}, iface: {}", AddressText(address),
                          InterfaceText(address.Interface));
    // An IPv4-mapped IPv6 address passes as well, since ipText gives it in dotted form.
    if (address.IP.find('.') != std::string::npos) {
      platform::log::Debugf("Local IP: {}", address.IP);
      ips.push_back(address.IP);
    }
  }
  platform::log::Debugf("IPs: [{}]", fmt::join(ips, " "));
  return ips;
}

std::string AddressText(const InterfaceAddress& address) {
  // Tested first because prefixLength returns 0 for an empty mask, which would read as a real
  // "/0".
  if (address.Mask.empty()) return address.IP;
  int prefix = prefixLength(address.Mask);
  if (prefix >= 0) return fmt::format("{}/{}", address.IP, prefix);
  return fmt::format("{}/{:02x}", address.IP, fmt::join(address.Mask, ""));
}

std::string InterfaceText(const NetInterface& iface) {
  // The table's order is the order of the names in the text; bits not listed here are not shown.
  static constexpr std::array<std::pair<unsigned, std::string_view>, 6> flagNames{{
      {IFF_UP, "up"},
      {IFF_BROADCAST, "broadcast"},
      {IFF_LOOPBACK, "loopback"},
      {IFF_POINTOPOINT, "pointtopoint"},
      {IFF_MULTICAST, "multicast"},
      {IFF_RUNNING, "running"},
  }};
  std::vector<std::string_view> flags;
  for (const auto& [bit, name] : flagNames) {
    if ((iface.Flags & bit) != 0) flags.push_back(name);
  }
  // "0" therefore also stands for an interface whose set bits are all outside the table.
  std::string flagText = flags.empty() ? "0" : fmt::format("{}", fmt::join(flags, "|"));
  return fmt::format("{{Index:{} MTU:{} Name:{} HardwareAddr:{:02x} Flags:{}}}", iface.Index,
                     iface.MTU, iface.Name, fmt::join(iface.HardwareAddr, ":"), flagText);
}

}  // namespace state
