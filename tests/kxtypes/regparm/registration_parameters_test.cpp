/*
 * Checks the validation of a device's registration parameters, along with the zero padding it
 * relies on and the text and JSON forms of the record. IsValid() returns just a yes or no and logs
 * one error line for each broken rule, so the tests capture the log and compare those lines. The
 * control digits of the registration number come last and are computed when the other rules have
 * passed. They cover the number's head, the user INN and the serial number together, so changing
 * one of these requires a new number.
 */
#include "kxtypes/regparm/registration_parameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "kxtypes/regparm/control_digits.h"
#include "platform/json_decode.h"
#include "platform/log.h"

namespace kxtypes::regparm {
namespace {

// Control digits worked out independently (bitwise CRC-16/CCITT-FALSE, which gives 0x29B1
// for "123456789") over number head + INN padded to 12 digits + serial number.
constexpr const char* kSerial = "00000000000000012345";
// Ten digits, so it is padded with two zeros before it enters the control digits.
constexpr const char* kInn10 = "7701234567";
constexpr const char* kNumberFor10 = "0000000001029507";  // INN read as "007701234567"
// Same head as above, but the digits belong to the INN without padding; it has to be refused,
// which proves that the padding takes place.
constexpr const char* kNumberFor10Unpadded = "0000000001061198";
constexpr const char* kInn12 = "770123456789";
// Splits into the head 0000012345 and the control digits 041007.
constexpr const char* kNumberFor12 = "0000012345041007";

// Must match the start of a logged rule line in full, level included, because ruleLines() finds
// its lines by this text and returns what follows it.
constexpr const char* kPrefix = "error MSGCODE: 58, Ошибка проверки регистрационного параметра: ";

// A baseline that passes validation, so a test can break one thing and see just that rule
// reported. The INN, serial number and registration number belong together and have to be changed
// as a set to stay valid.
RegistrationParameters validParams() {
  RegistrationParameters p;
  p.UserINN = INN(kInn10);
  p.SerialNumber = kSerial;
  p.RegistrationNumber = kNumberFor10;
  p.TaxMode = TaxMode(1);
  p.WorkMode = WorkMode(0);
  p.Name = "ООО Ромашка";
  p.Address = "г. Москва, ул. Ленина, 1";
  p.Person = "Иванов И.И.";
  p.FDOINN = INN("7704211201");
  p.FDOName = "ОФД";
  p.UserEmail = "kkt@example.ru";
  return p;
}

// Every failed-rule line logged during the call, in order.
std::vector<std::string> ruleLines(const std::string& log) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // Each turn resumes at the newline that ended the last match. If the final line has no newline,
  // end is npos: substr takes the rest of the text and the next search finds nothing, so the loop
  // ends.
  while ((pos = log.find(kPrefix, pos)) != std::string::npos) {
    std::size_t start = pos + std::string(kPrefix).size();
    std::size_t end = log.find('\n', start);
    out.push_back(log.substr(start, end - start));
    pos = end;
  }
  return out;
}

// Raises the log level to debug for the length of a test, because the control digit steps are
// logged at that level, and restores the previous level afterwards even if a check fails.
class IsValidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldLevel_ = platform::log::GetLevel();
    platform::log::SetLevel(platform::log::Level::Debug);
  }
  void TearDown() override { platform::log::SetLevel(oldLevel_); }

 private:
  platform::log::Level oldLevel_ = platform::log::Level::Info;
};

TEST_F(IsValidTest, EachRuleReportsItsOwnMessage) {
  struct Case {
    std::string name;
    std::function<void(RegistrationParameters&)> change;
    bool valid;
    std::vector<std::string> rules;
  };
  // Each case changes the baseline and lists the rule texts expected in order. A shortened serial
  // number or a different INN would also upset the control digits, yet just the length or INN rule
  // is reported, since the control digits are skipped once another rule has failed.
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, true, {}},
      {"twelve-digit INN",
       [](auto& p) {
         // The INN and the number change together; the old number was computed for the ten-digit
         // INN and would fail.
         p.UserINN = INN(kInn12);
         p.RegistrationNumber = kNumberFor12;
       },
       true,
       {}},
      {"no tax system",
       [](auto& p) { p.TaxMode = TaxMode(0); },
       false,
       {"Необходимо задать хотя бы одну систему налогообложения"}},
      {"short serial",
       [](auto& p) { p.SerialNumber = "0000000000001234"; },
       false,
       {"Длина серийного (заводского) номер должна быть 20 символов: \"0000000000001234\""}},
      {"no name",
       [](auto& p) { p.Name = ""; },
       false,
       {"Наименование пользователя не должно быть пустым: \"\""}},
      {"no address",
       [](auto& p) { p.Address = ""; },
       false,
       {"Адрес пользователя не должне быть пустым: "}},
      {"no person",
       [](auto& p) { p.Person = ""; },
       false,
       {"Лицо ответсвенное за регистрацию не должно быть пустым: \"\""}},
      {"automatic device needs no address or person",
       [](auto& p) {
         // Bit 2 (value 4) marks an automatic device, which lifts the address and person rules.
         p.WorkMode = WorkMode(4);
         p.Address = "";
         p.Person = "";
       },
       true,
       {}},
      {"bad operator INN",
       [](auto& p) { p.FDOINN = INN("77042112"); },
       false,
       {"Неправильный ИНН ОФД: \"77042112\""}},
      {"no operator",
       [](auto& p) {
         // Both texts are checked separately, so two lines are expected from one call.
         p.FDOName = "";
         p.UserEmail = "";
       },
       false,
       {"Название ОФД не должно быть пустым: \"\"",
        "Адрес электронной почты отправителя чека не должен быть пустым: \"\""}},
      {"offline needs no operator",
       [](auto& p) {
         // Bit 1 (value 2) means offline, which lifts the rules on the operator's INN, its name
         // and the sender's e-mail.
         p.WorkMode = WorkMode(2);
         p.FDOINN = INN("");
         p.FDOName = "";
         p.UserEmail = "";
       },
       true,
       {}},
      {"offline with encryption",
       [](auto& p) {
         // 3 is 1 + 2, encryption together with offline. Either one alone is accepted, as the
         // neighbouring cases show.
         p.WorkMode = WorkMode(3);
         p.FDOINN = INN("");
       },
       false,
       {"Режим шифрования не должен быть включен в автономном режиме"}},
      {"online with encryption", [](auto& p) { p.WorkMode = WorkMode(1); }, true, {}},
      {"eleven-digit user INN",
       [](auto& p) { p.UserINN = INN("77012345678"); },
       false,
       {"Неправильный ИНН пользователя: \"77012345678\""}},
      {"user INN with a trailing blank",
       [](auto& p) { p.UserINN = INN("770123456789 "); },
       false,
       {"Неправильный ИНН пользователя: \"770123456789 \""}},
      {"short registration number",
       [](auto& p) { p.RegistrationNumber = "000000000102950"; },
       false,
       {"Длина регистрационного номера должна быть 16 символов: \"000000000102950\""}},
      {"wrong control digits",
       [](auto& p) { p.RegistrationNumber = "0000000001029508"; },
       false,
       {"Ошибка проверки регистрационного номера"}},
      {"control digits of an unpadded INN",
       [](auto& p) { p.RegistrationNumber = kNumberFor10Unpadded; },
       false,
       {"Ошибка проверки регистрационного номера"}},
      {"serial number changed after registration",
       [](auto& p) { p.SerialNumber = "00000000000000012346"; },
       false,
       {"Ошибка проверки регистрационного номера"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one change from leaking into the next.
    RegistrationParameters p = validParams();
    c.change(p);
    // Starts before the call and ends with the loop body, so the text holds the lines of this case
    // alone.
    platform::log::Capture capture;
    EXPECT_EQ(p.IsValid(), c.valid);
    EXPECT_EQ(ruleLines(capture.Text()), c.rules) << capture.Text();
  }
}

TEST_F(IsValidTest, AllFailedRulesAreReportedInOrderAndDigitsAreNotChecked) {
  // Work mode 0 is neither offline nor automatic, so none of the rules is lifted and ten lines are
  // expected.
  RegistrationParameters empty;
  platform::log::Capture capture;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_THAT(ruleLines(capture.Text()),
              ::testing::ElementsAre(
                  "Необходимо задать хотя бы одну систему налогообложения",
                  "Длина серийного (заводского) номер должна быть 20 символов: \"\"",
                  "Наименование пользователя не должно быть пустым: \"\"",
                  "Адрес пользователя не должне быть пустым: ",
                  "Лицо ответсвенное за регистрацию не должно быть пустым: \"\"",
                  "Неправильный ИНН ОФД: \"\"", "Название ОФД не должно быть пустым: \"\"",
                  "Адрес электронной почты отправителя чека не должен быть пустым: \"\"",
                  "Неправильный ИНН пользователя: \"\"",
                  "Длина регистрационного номера должна быть 16 символов: \"\""));
  // The control digit step would have logged its crc line; its absence shows that the step was not
  // reached.
  EXPECT_FALSE(capture.Contains("crc: "));
}

TEST_F(IsValidTest, TaxModeAloneStopsBeforeTheControlDigits) {
  RegistrationParameters p = validParams();
  p.TaxMode = TaxMode(0);
  // These control digits are wrong as well. Had they been checked, a second rule line would
  // appear, so the single line below proves the early stop.
  p.RegistrationNumber = "0000000001999999";
  platform::log::Capture capture;
  EXPECT_FALSE(p.IsValid());
  EXPECT_THAT(ruleLines(capture.Text()),
              ::testing::ElementsAre("Необходимо задать хотя бы одну систему налогообложения"));
  EXPECT_FALSE(capture.Contains("crc: "));
}

TEST_F(IsValidTest, ControlDigitsLogTheirPieces) {
  platform::log::Capture capture;
  EXPECT_TRUE(validParams().IsValid());
  std::string log = capture.Text();
  // The 16 characters are split after the tenth: the first ten are covered by the checksum and the
  // last six are compared with it.
  EXPECT_THAT(log, ::testing::HasSubstr("debug rn : \"0000000001\", \"029507\"\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("debug inn: \"007701234567\"\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("debug sn : \"00000000000000012345\"\n"));
  // A 16-bit checksum has at most five decimal digits, so 29507 is padded to six before the
  // comparison.
  EXPECT_THAT(log, ::testing::HasSubstr("debug crc: \"029507\"\n"));
}

TEST(ControlDigitsTest, INNIsPaddedOrCutToTwelveCharacters) {
  EXPECT_TRUE(detail::checkRegistrationNumber(kNumberFor10, kInn10, kSerial));
  // Passing the INN already padded gives the same checksum input, so the same number fits.
  EXPECT_TRUE(detail::checkRegistrationNumber(kNumberFor10, "007701234567", kSerial));
  // A longer INN keeps its last 12 characters.
  EXPECT_TRUE(detail::checkRegistrationNumber(kNumberFor10, "99007701234567", kSerial));
  EXPECT_FALSE(detail::checkRegistrationNumber(kNumberFor10Unpadded, kInn10, kSerial));
  EXPECT_TRUE(detail::checkRegistrationNumber(kNumberFor12, kInn12, kSerial));
}

TEST(ZeroPaddedTest, PadsOnTheLeftOrKeepsTheLastCharacters) {
  struct Case {
    std::string_view number;
    std::size_t width;
    std::string_view want;
  };
  // Short texts get zeros in front and long ones lose characters from the front: the 14-character
  // text drops its leading 99 to fit 12. Empty text becomes all zeros, and letters are kept, so A1
  // to width 3 is 0A1.
  const Case cases[] = {
      {"7701234567", 12, "007701234567"},
      {"770123456789", 12, "770123456789"},
      {"99007701234567", 12, "007701234567"},
      {"", 4, "0000"},
      {"000000000002", 20, "00000000000000000002"},
      {"12345678901234567890", 20, "12345678901234567890"},
      {"A1", 3, "0A1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZeroPadded(c.number, c.width), c.want) << c.number << " to " << c.width;
  }
}

TEST(FormatTest, PlusFormNamesTheFields) {
  RegistrationParameters p;
  p.UserINN = INN("1");
  p.TaxMode = TaxMode(3);
  p.WorkMode = WorkMode(2);
  p.AgentModes = AgentModes(5);
  p.UserEmail = "e";
  // Tax and work modes print as names, 3 giving two of them, while the agent mask prints as the
  // number 5. Empty fields keep their label.
  EXPECT_EQ(fmt::format("{:+}", p),
            "{UserINN:1 SerialNumber: RegistrationNumber: TaxMode:ОСН,УСН ДОХОД WorkMode:АВТОН "
            "ExtWorkMode: Name: Address: Person: FDOINN: FNSerialNumber: PersonINN: Place: "
            "FDOName: AgentModes:5 TerminalNumber: UserEmail:e}");
  // An empty field still leaves its separator, so the runs of spaces are part of the form: nine
  // empty fields between the work mode and the 5 give ten spaces.
  EXPECT_EQ(fmt::format("{}", p), "{1   ОСН,УСН ДОХОД АВТОН          5  e}");
}

TEST(JsonTest, RoundTripKeepsEveryField) {
  RegistrationParameters p = validParams();
  p.ExtWorkMode = ExtWorkMode(5);
  p.AgentModes = AgentModes(2);
  p.PersonINN = INN("123456789012");
  p.FNSerialNumber = "9999078900001234";
  p.Place = "Магазин";
  p.TerminalNumber = "T1";
  std::string text = platform::EncodeJSON(p);
  nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j["TaxMode"], 1);
  EXPECT_EQ(j["UserINN"], kInn10);
  // One key for each field. Adding a field to the record changes this count and the exact texts in
  // the neighbouring tests.
  EXPECT_EQ(j.size(), 17u);
  EXPECT_EQ(platform::FromJSON<RegistrationParameters>(text), p);
}

TEST(JsonTest, KeysInFieldOrderAndWrongKindsAreErrors) {
  RegistrationParameters p;
  p.WorkMode = WorkMode(2);
  EXPECT_EQ(platform::EncodeJSON(p),
            R"({"UserINN":"","SerialNumber":"","RegistrationNumber":"","TaxMode":0,"WorkMode":2,)"
            R"("ExtWorkMode":0,"Name":"","Address":"","Person":"","FDOINN":"","FNSerialNumber":"",)"
            R"("PersonINN":"","Place":"","FDOName":"","AgentModes":0,"TerminalNumber":"",)"
            R"("UserEmail":""})");
  // Two of the three keys are wrong. The error reported is the one for TaxMode, which comes first
  // in this text, although UserINN is the first field of the record.
  auto st = platform::DecodeJSONOver(R"({"TaxMode":256,"Name":"n","UserINN":7})", p);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "json: cannot unmarshal number into field TaxMode of type TaxMode (out of range)");
  // Decoding carries on after the bad value, so Name is filled in although the call fails; the
  // rejected TaxMode keeps its old value. A caller that needs all or nothing should decode into a
  // copy.
  EXPECT_EQ(p.Name, "n");
  EXPECT_EQ(p.TaxMode, TaxMode(0));
}

}  // namespace
}  // namespace kxtypes::regparm
