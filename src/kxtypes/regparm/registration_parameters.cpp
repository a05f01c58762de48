#include "kxtypes/regparm/registration_parameters.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "kxtypes/regparm/control_digits.h"
#include "msg/msg.h"
#include "platform/crc16.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace kxtypes::regparm {
namespace {

// Code of the message that reports a failed registration-parameter rule.
constexpr msg::MsgCode kRegParamMsg = 58;

void reportRule(std::string_view rule) { platform::log::Error(msg::MakeMsg(kRegParamMsg, rule)); }

template <class T>
void readKey(const nlohmann::json& j, const char* key, T& field) {
  if (auto it = j.find(key); it != j.end()) it->get_to(field);
}

}  // namespace

namespace detail {

bool checkRegistrationNumber(std::string_view registrationNumber, std::string_view userINN,
                             std::string_view serialNumber) {
  std::string_view head = registrationNumber.substr(0, 10);
  std::string_view control =
      registrationNumber.size() > 10 ? registrationNumber.substr(10) : std::string_view();
  std::string inn = userINN.size() >= 12
                        ? std::string(userINN.substr(userINN.size() - 12))
                        : std::string(12 - userINN.size(), '0') + std::string(userINN);
  platform::log::Debugf("rn : {}, {}", platform::Quote(head), platform::Quote(control));
  platform::log::Debugf("inn: {}", platform::Quote(inn));
  platform::log::Debugf("sn : {}", platform::Quote(serialNumber));

  std::string data;
  data.reserve(head.size() + inn.size() + serialNumber.size());
  data.append(head).append(inn).append(serialNumber);
  std::uint16_t crc = platform::Crc16(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  std::string digits = fmt::format("{:06d}", crc);
  platform::log::Debugf("crc: {}", platform::Quote(digits));
  return digits == control;
}

}  // namespace detail

bool RegistrationParameters::IsValid() const {
  bool ok = true;
  auto fail = [&ok](std::string_view rule) {
    reportRule(rule);
    ok = false;
  };

  if (TaxMode.Byte() == 0) fail("Необходимо задать хотя бы одну систему налогообложения");
  if (SerialNumber.size() != 20) {
    fail(fmt::format("Длина серийного (заводского) номер должна быть 20 символов: {}",
                     platform::Quote(SerialNumber)));
  }
  if (Name.empty()) {
    fail(fmt::format("Наименование пользователя не должно быть пустым: {}", platform::Quote(Name)));
  }
  if (Address.empty() && !WorkMode.IsAutomat()) {
    fail(fmt::format("Адрес пользователя не должне быть пустым: {}", Address));
  }
  if (!WorkMode.IsAutomat() && Person.empty()) {
    fail(fmt::format("Лицо ответсвенное за регистрацию не должно быть пустым: {}",
                     platform::Quote(Person)));
  }
  if (WorkMode.IsOnline()) {
    if (!FDOINN.IsValid()) {
      fail(fmt::format("Неправильный ИНН ОФД: {}", platform::Quote(FDOINN.String())));
    }
    if (FDOName.empty()) {
      fail(fmt::format("Название ОФД не должно быть пустым: {}", platform::Quote(FDOName)));
    }
    if (UserEmail.empty()) {
      fail(fmt::format("Адрес электронной почты отправителя чека не должен быть пустым: {}",
                       platform::Quote(UserEmail)));
    }
  } else if (WorkMode.IsSecure()) {
    fail("Режим шифрования не должен быть включен в автономном режиме");
  }
  if (!UserINN.IsValid()) {
    fail(fmt::format("Неправильный ИНН пользователя: {}", platform::Quote(UserINN.String())));
  }
  if (RegistrationNumber.size() != 16) {
    fail(fmt::format("Длина регистрационного номера должна быть 16 символов: {}",
                     platform::Quote(RegistrationNumber)));
  }
  if (!ok) return false;

  if (!detail::checkRegistrationNumber(RegistrationNumber, UserINN.String(), SerialNumber)) {
    fail("Ошибка проверки регистрационного номера");
  }
  return ok;
}

void to_json(nlohmann::json& j, const RegistrationParameters& v) {
  j = nlohmann::json{
      {"UserINN", v.UserINN},
      {"SerialNumber", v.SerialNumber},
      {"RegistrationNumber", v.RegistrationNumber},
      {"TaxMode", v.TaxMode},
      {"WorkMode", v.WorkMode},
      {"ExtWorkMode", v.ExtWorkMode},
      {"Name", v.Name},
      {"Address", v.Address},
      {"Person", v.Person},
      {"FDOINN", v.FDOINN},
      {"FNSerialNumber", v.FNSerialNumber},
      {"PersonINN", v.PersonINN},
      {"Place", v.Place},
      {"FDOName", v.FDOName},
      {"AgentModes", v.AgentModes},
      {"TerminalNumber", v.TerminalNumber},
      {"UserEmail", v.UserEmail},
  };
}

void from_json(const nlohmann::json& j, RegistrationParameters& v) {
  readKey(j, "UserINN", v.UserINN);
  readKey(j, "SerialNumber", v.SerialNumber);
  readKey(j, "RegistrationNumber", v.RegistrationNumber);
  readKey(j, "TaxMode", v.TaxMode);
  readKey(j, "WorkMode", v.WorkMode);
  readKey(j, "ExtWorkMode", v.ExtWorkMode);
  readKey(j, "Name", v.Name);
  readKey(j, "Address", v.Address);
  readKey(j, "Person", v.Person);
  readKey(j, "FDOINN", v.FDOINN);
  readKey(j, "FNSerialNumber", v.FNSerialNumber);
  readKey(j, "PersonINN", v.PersonINN);
  readKey(j, "Place", v.Place);
  readKey(j, "FDOName", v.FDOName);
  readKey(j, "AgentModes", v.AgentModes);
  readKey(j, "TerminalNumber", v.TerminalNumber);
  readKey(j, "UserEmail", v.UserEmail);
}

}  // namespace kxtypes::regparm

fmt::format_context::iterator fmt::formatter<kxtypes::regparm::RegistrationParameters>::format(
    const kxtypes::regparm::RegistrationParameters& v, fmt::format_context& ctx) const {
  if (plus) {
    return fmt::format_to(
        ctx.out(),
        "{{UserINN:{} SerialNumber:{} RegistrationNumber:{} TaxMode:{} WorkMode:{} "
        "ExtWorkMode:{} Name:{} Address:{} Person:{} FDOINN:{} FNSerialNumber:{} PersonINN:{} "
        "Place:{} FDOName:{} AgentModes:{} TerminalNumber:{} UserEmail:{}}}",
        v.UserINN, v.SerialNumber, v.RegistrationNumber, v.TaxMode, v.WorkMode, v.ExtWorkMode,
        v.Name, v.Address, v.Person, v.FDOINN, v.FNSerialNumber, v.PersonINN, v.Place, v.FDOName,
        v.AgentModes, v.TerminalNumber, v.UserEmail);
  }
  return fmt::format_to(ctx.out(), "{{{} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}}}",
                        v.UserINN, v.SerialNumber, v.RegistrationNumber, v.TaxMode, v.WorkMode,
                        v.ExtWorkMode, v.Name, v.Address, v.Person, v.FDOINN, v.FNSerialNumber,
                        v.PersonINN, v.Place, v.FDOName, v.AgentModes, v.TerminalNumber,
                        v.UserEmail);
}
