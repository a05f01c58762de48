#pragma once
// The host's network interfaces and their IP addresses, and the choice of the register's
// local IPv4 addresses among them. Plain values and functions of no shared state; safe from
// any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace state {

// A network interface as the host describes it.
struct NetInterface {
  int Index = 0;
  int MTU = 0;
  std::string Name;
  std::vector<std::uint8_t> HardwareAddr;  // empty when the interface has none
  unsigned Flags = 0;                      // the kernel's IFF_* bits
};

// One IP address of an interface, with its network mask.
struct InterfaceAddress {
  NetInterface Interface;
  std::string IP;                  // the address alone in text form (dotted for IPv4)
  std::vector<std::uint8_t> Mask;  // 4 or 16 bytes; empty when unknown
};

// Every IP address of every interface of the host, grouped by interface in the host's
// order. An alias label ("eth0:1") counts as its interface ("eth0"). A failure to list
// counts as no address.
std::vector<InterfaceAddress> ListInterfaceAddresses();

// The IPv4 addresses of the interface named exactly "eth0", in the order listed. Logs at
// debug level "address: <ip/prefix>, iface: {Index:.. MTU:.. Name:.. HardwareAddr:..
// Flags:..}" for each address of eth0, "Local IP: <ip>" for each one chosen and
// "IPs: [<ip> ...]" at the end. Other interfaces are ignored; addresses whose text holds no
// dot (IPv6) are skipped.
std::vector<std::string> SelectLocalIPs(std::span<const InterfaceAddress> addresses);

// The address as "ip/prefix length" ("ip/hex mask" when the mask is not a prefix, the ip
// alone without a mask).
std::string AddressText(const InterfaceAddress& address);
// The interface as "{Index:2 MTU:1500 Name:eth0 HardwareAddr:02:42:ac:11:00:02
// Flags:up|broadcast|multicast|running}" (flags "0" when none is set).
std::string InterfaceText(const NetInterface& iface);

}  // namespace state
