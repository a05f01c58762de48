/*
 * Keeps the hardware settings as plain records whose member initializers are the defaults, and
 * pairs each record with a RecordFields specialization that lists its members by key. Decoding
 * works over a record that is already constructed, so a key left out of the file keeps the value
 * it started with. HardwareConfig nests the other records, so its field list relies on theirs. A
 * new setting therefore needs both a member with a sensible initializer and a Field entry.
 */
#pragma once
// The hardware layout read from hardware.json: receipt printer, fiscal drive, host-protocol
// transports and real-time clock. Default-constructed records hold the built-in defaults,
// except HostConfiguration, whose default is the empty entry that further list elements of
// the file start from (the built-in list holds BuiltinHost()).

#include <string>
#include <tuple>
#include <vector>

#include "platform/json_decode.h"

namespace config {

// Transport and Model start empty although the RS232 and USB settings are filled in, so without a
// file the record names ports but selects no transport.
struct PrinterConfiguration {
  std::string Transport;
  std::string Model;
  std::string RS232Port = "/dev/ttyS2";
  int RS232Speed = 19200;
  std::string USBPort = "/dev/usb/lp0";
  friend bool operator==(const PrinterConfiguration&, const PrinterConfiguration&) = default;
};

// VFNSerialNumber is filled in even while Virtual is false, so test Virtual, not the number.
// FDOPort is text, unlike the numeric Speed.
struct FNConfiguration {
  std::string Port = "/dev/ttyS1";
  int Speed = 115200;
  bool Virtual = false;
  std::string VFNSerialNumber = "9999991234567890";
  int FDODelay = 300;
  std::string FDOPort = "5555";
  int Timeout = 600;  // seconds
  int StatusTimeout = 3000;
  int StatusRetryCount = 5;
  friend bool operator==(const FNConfiguration&, const FNConfiguration&) = default;
};

// Using starts false: a second list element that gives only Transport "tcp" and TCPPort "4000"
// stays unused unless it also sets Using to true.
struct HostConfiguration {
  std::string Transport;
  std::string RS232Port;
  int RS232Speed = 0;
  std::string TCPHost;
  std::string TCPPort;
  bool Using = false;
  friend bool operator==(const HostConfiguration&, const HostConfiguration&) = default;
};

// The one entry of the built-in host list: tcp on port 3333, in use.
inline HostConfiguration BuiltinHost() {
  // Starts from the empty entry, so TCPHost stays empty and RS232Speed stays 0.
  HostConfiguration h;
  h.Transport = "tcp";
  h.TCPPort = "3333";
  h.Using = true;
  return h;
}

struct RTCConfiguration {
  std::string Transport = "fake";
  std::string Device = "/dev/rtc1";
  std::string Cmd = "/sbin/hwclock";
  std::string TimeZone;
  friend bool operator==(const RTCConfiguration&, const RTCConfiguration&) = default;
};

struct HardwareConfig {
  PrinterConfiguration Printer;
  FNConfiguration FN;
  // The built-in entry is set here and not in HostConfiguration's initializers; otherwise every
  // blank element would already be a tcp host in use.
  std::vector<HostConfiguration> Hosts = {BuiltinHost()};
  RTCConfiguration RTC;
  friend bool operator==(const HardwareConfig&, const HardwareConfig&) = default;
};

// Published by Init(); holds the defaults until then. Written only during start-up, read
// without locking afterwards.
extern HardwareConfig Hardware;

}  // namespace config

// Specializations of a platform template cannot be declared inside namespace config, so they
// follow it at global scope, where the records are complete and their member pointers can be
// formed.
template <>
struct platform::RecordFields<config::PrinterConfiguration> {
  using R = config::PrinterConfiguration;
  static constexpr std::string_view name = "PrinterConfiguration";
  static constexpr auto fields =
      std::tuple{Field("Transport", &R::Transport), Field("Model", &R::Model),
                 Field("RS232Port", &R::RS232Port), Field("RS232Speed", &R::RS232Speed),
                 Field("USBPort", &R::USBPort)};
};

template <>
struct platform::RecordFields<config::FNConfiguration> {
  using R = config::FNConfiguration;
  static constexpr std::string_view name = "FNConfiguration";
  // The tuple lets entries for string, int and bool members share one list. The quoted text is the
  // key in the file, so renaming only the C++ member leaves existing files readable.
  static constexpr auto fields = std::tuple{Field("Port", &R::Port),
                                            Field("Speed", &R::Speed),
                                            Field("Virtual", &R::Virtual),
                                            Field("VFNSerialNumber", &R::VFNSerialNumber),
                                            Field("FDODelay", &R::FDODelay),
                                            Field("FDOPort", &R::FDOPort),
                                            Field("Timeout", &R::Timeout),
                                            Field("StatusTimeout", &R::StatusTimeout),
                                            Field("StatusRetryCount", &R::StatusRetryCount)};
};

template <>
struct platform::RecordFields<config::HostConfiguration> {
  using R = config::HostConfiguration;
  static constexpr std::string_view name = "HostConfiguration";
  static constexpr auto fields =
      std::tuple{Field("Transport", &R::Transport),   Field("RS232Port", &R::RS232Port),
                 Field("RS232Speed", &R::RS232Speed), Field("TCPHost", &R::TCPHost),
                 Field("TCPPort", &R::TCPPort),       Field("Using", &R::Using)};
};

template <>
struct platform::RecordFields<config::RTCConfiguration> {
  using R = config::RTCConfiguration;
  static constexpr std::string_view name = "RTCConfiguration";
  static constexpr auto fields =
      std::tuple{Field("Transport", &R::Transport), Field("Device", &R::Device),
                 Field("Cmd", &R::Cmd), Field("TimeZone", &R::TimeZone)};
};

// Comes after the nested records' specializations, because each must be declared before anything
// makes the compiler instantiate it.
template <>
struct platform::RecordFields<config::HardwareConfig> {
  using R = config::HardwareConfig;
  static constexpr std::string_view name = "HardwareConfig";
  static constexpr auto fields = std::tuple{Field("Printer", &R::Printer), Field("FN", &R::FN),
                                            Field("Hosts", &R::Hosts), Field("RTC", &R::RTC)};
};
