/*
 * Validates a set of registration parameters and computes the control digits that tie a
 * registration number to the user's INN and the serial number. Validation runs the field rules
 * first and logs each failure, then compares the control digits only if the fields passed. The
 * same digit check is also available on its own, without the field rules, so it has to cope with
 * input of any length.
 */
#include "kxtypes/regparm/registration_parameters.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kxtypes/regparm/control_digits.h"
#include "msg/msg.h"
#include "platform/crc16.h"
#include "platform/json_decode.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace kxtypes::regparm {
namespace {

// Code of the message that reports a failed registration-parameter rule.
constexpr msg::MsgCode kRegParamMsg = 58;

void reportRule(std::string_view rule) { platform::log::Error(msg::MakeMsg(kRegParamMsg, rule)); }

}  // namespace

// The user's INN as the control digits take it.
constexpr std::size_t kINNWidth = 12;

std::string ZeroPadded(std::string_view number, std::size_t width) {
  // Keeping the tail makes the result exactly `width` characters long, whatever the input length.
  if (number.size() >= width) return std::string(number.substr(number.size() - width));
  return std::string(width - number.size(), '0') + std::string(number);
}

namespace detail {

bool checkRegistrationNumber(std::string_view registrationNumber, std::string_view userINN,
                             std::string_view serialNumber) {
  std::string_view head = registrationNumber.substr(0, 10);
  // substr(10) throws on a text shorter than 10 characters, so such a number gets an empty control
  // part and simply fails the comparison below.
  std::string_view control =
      registrationNumber.size() > 10 ? registrationNumber.substr(10) : std::string_view();
  std::string inn = ZeroPadded(userINN, kINNWidth);
  platform::log::Debugf("rn : {}, {}", platform::Quote(head), platform::Quote(control));
  platform::log::Debugf("inn: {}", platform::Quote(inn));
  platform::log::Debugf("sn : {}", platform::Quote(serialNumber));

  // The order of the pieces is part of the checksum. With fields that passed IsValid this is 10 +
  // 12 + 20 = 42 bytes.
  std::string data;
  data.reserve(head.size() + inn.size() + serialNumber.size());
  data.append(head).append(inn).append(serialNumber);
  std::uint16_t crc = platform::Crc16(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  // A 16-bit CRC has at most five digits, so the padded text is six characters and starts with
  // "0": 4660 gives "004660". The comparison is textual, so a control part of any other length
  // fails.
  std::string digits = fmt::format("{:06d}", crc);
  platform::log::Debugf("crc: {}", platform::Quote(digits));
  return digits == control;
}

}  // namespace detail

bool CheckRegistrationNumber(std::string_view registrationNumber, std::string_view userINN,
                             std::string_view serialNumber) {
  return detail::checkRegistrationNumber(registrationNumber, userINN, serialNumber);
}

bool RegistrationParameters::IsValid() const {
  bool ok = true;
  // Records the failure without returning, so one call reports all broken field rules.
  auto fail = [&ok](std::string_view rule) {
    reportRule(rule);
    ok = false;
  };

  if (TaxMode.Byte() == 0) fail("Необходимо задать хотя бы одну систему налогообложения");
  // size() counts bytes, so a non-ASCII character in UTF-8 counts more than once.
  if (SerialNumber.size() != 20) {
    fail(fmt::format("Длина серийного (заводского) номер должна быть 20 символов: {}",
                     platform::Quote(SerialNumber)));
  }
  if (Name.empty()) {
    fail(fmt::format("Наименование пользователя не должно быть пустым: {}", platform::Quote(Name)));
  }
  // With the automat bit (0x04) set, both the address and the person may be empty.
  if (Address.empty() && !WorkMode.IsAutomat()) {
    fail(fmt::format("Адрес пользователя не должне быть пустым: {}", Address));
  }
  if (!WorkMode.IsAutomat() && Person.empty()) {
    fail(fmt::format("Лицо ответсвенное за регистрацию не должно быть пустым: {}",
                     platform::Quote(Person)));
  }
  // The FDO fields and the sender's email matter only while the offline bit (0x02) is clear.
  // Offline, they are not looked at, but the encryption bit (0x01) must be clear: mode 2 passes,
  // mode 3 fails.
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
  // Checks only for 10 or 12 digits; wrong INN check digits pass.
  if (!UserINN.IsValid()) {
    fail(fmt::format("Неправильный ИНН пользователя: {}", platform::Quote(UserINN.String())));
  }
  if (RegistrationNumber.size() != 16) {
    fail(fmt::format("Длина регистрационного номера должна быть 16 символов: {}",
                     platform::Quote(RegistrationNumber)));
  }
  // From here on the number has its 10 + 6 split and the INN fits the 12-character width without
  // being cut.
  if (!ok) return false;

  if (!detail::checkRegistrationNumber(RegistrationNumber, UserINN.String(), SerialNumber)) {
    fail("Ошибка проверки регистрационного номера");
  }
  return ok;
}

}  // namespace kxtypes::regparm

fmt::format_context::iterator fmt::formatter<kxtypes::regparm::RegistrationParameters>::format(
    const kxtypes::regparm::RegistrationParameters& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}
