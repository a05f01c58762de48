#pragma once
// The registration parameters: under which taxpayer, numbers, tax systems and work modes
// the register is registered with the tax service, and the rules that decide whether a set
// is complete and consistent. A plain value; the device state keeps two of them.

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "kxtypes/regparm/inn.h"
#include "kxtypes/regparm/modes.h"
#include "platform/mapping.h"
#include "platform/plus_v_formatter.h"

namespace kxtypes::regparm {

struct RegistrationParameters {
  INN UserINN;
  std::string SerialNumber;        // the register's factory number, 20 characters
  std::string RegistrationNumber;  // 16 digits: 10, then 6 control digits
  regparm::TaxMode TaxMode;
  regparm::WorkMode WorkMode;
  regparm::ExtWorkMode ExtWorkMode;
  std::string Name;
  std::string Address;
  std::string Person;
  INN FDOINN;
  std::string FNSerialNumber;
  INN PersonINN;
  std::string Place;
  std::string FDOName;
  regparm::AgentModes AgentModes;
  std::string TerminalNumber;
  std::string UserEmail;

  // Evaluates every rule and logs each failed one at error level as message 58 of the
  // message list; the control digits of the registration number are checked only when all
  // other rules pass. True when nothing failed.
  bool IsValid() const;

  friend bool operator==(const RegistrationParameters&, const RegistrationParameters&) = default;
};

// A number as the control digits take it: left-padded with "0" to `width` characters, a
// longer one keeping its last `width` characters ("7701234567" to 12 is "007701234567").
std::string ZeroPadded(std::string_view number, std::size_t width);

// True when the last 6 characters of `registrationNumber` are its control digits: the
// CRC-16/CCITT-FALSE, written "%06d", of its first 10 characters, the user's INN left-padded
// with "0" to 12 characters (ZeroPadded) and the register's serial number.
bool CheckRegistrationNumber(std::string_view registrationNumber, std::string_view userINN,
                             std::string_view serialNumber);

}  // namespace kxtypes::regparm

// The one list of the fields: JSON (an object with the field names as keys, read with the
// rules of platform/json_decode.h) and the %v / %+v texts come from it.
template <>
struct platform::RecordFields<kxtypes::regparm::RegistrationParameters> {
  using R = kxtypes::regparm::RegistrationParameters;
  static constexpr std::string_view name = "RegistrationParameters";
  static constexpr auto fields = std::tuple{
      Field("UserINN", &R::UserINN),
      Field("SerialNumber", &R::SerialNumber),
      Field("RegistrationNumber", &R::RegistrationNumber),
      Field("TaxMode", &R::TaxMode),
      Field("WorkMode", &R::WorkMode),
      Field("ExtWorkMode", &R::ExtWorkMode),
      Field("Name", &R::Name),
      Field("Address", &R::Address),
      Field("Person", &R::Person),
      Field("FDOINN", &R::FDOINN),
      Field("FNSerialNumber", &R::FNSerialNumber),
      Field("PersonINN", &R::PersonINN),
      Field("Place", &R::Place),
      Field("FDOName", &R::FDOName),
      Field("AgentModes", &R::AgentModes),
      Field("TerminalNumber", &R::TerminalNumber),
      Field("UserEmail", &R::UserEmail),
  };
};

// "{}" prints Go's %v form ({v1 v2 ...}), "{:+}" the %+v form ({UserINN:v1 ...}).
template <>
struct fmt::formatter<kxtypes::regparm::RegistrationParameters> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::regparm::RegistrationParameters& v,
                                       fmt::format_context& ctx) const;
};
