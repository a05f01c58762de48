#pragma once
// The registration parameters: under which taxpayer, numbers, tax systems and work modes
// the register is registered with the tax service, and the rules that decide whether a set
// is complete and consistent. A plain value; the device state keeps two of them.

#include <fmt/format.h>

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "kxtypes/regparm/inn.h"
#include "kxtypes/regparm/modes.h"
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

// JSON: an object with the field names as keys; a missing key leaves the field unchanged,
// a value of the wrong kind throws nlohmann's exceptions.
void to_json(nlohmann::json& j, const RegistrationParameters& v);
void from_json(const nlohmann::json& j, RegistrationParameters& v);

}  // namespace kxtypes::regparm

// "{}" prints Go's %v form ({v1 v2 ...}), "{:+}" the %+v form ({UserINN:v1 ...}).
template <>
struct fmt::formatter<kxtypes::regparm::RegistrationParameters> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::regparm::RegistrationParameters& v,
                                       fmt::format_context& ctx) const;
};
