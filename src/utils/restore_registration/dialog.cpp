#include "utils/restore_registration/dialog.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kxtypes/regparm/inn.h"
#include "kxtypes/regparm/modes.h"
#include "kxtypes/regparm/registration_parameters.h"
#include "kxtypes/tables/tables.h"
#include "platform/codepage.h"
#include "platform/printf.h"
#include "platform/quote.h"
#include "platform/trim.h"
#include "tables/tables.h"
#include "utils/restore_registration/answer_checks.h"
#include "utils/restore_registration/backup.h"
#include "utils/restore_registration/parameters.h"
#include "utils/restore_registration/table_print.h"

namespace utils::restore_registration {
namespace {

using detail::kParameters;
using detail::Parameter;
using detail::shown;
using detail::Source;
using fn::tags::TagValue;
using kxtypes::tables::ValueType;
using platform::Sprintf;

constexpr int kRegistrationTable = 100;
constexpr int kSecondTable = 200;

// The bits a full-byte value means something by: the tax systems the tax mode names, and the
// seven kinds of agent of the agent flags (bank payment agent and subagent, payment agent and
// subagent, attorney, commission agent, other agent).
constexpr int kTaxModeTag = 1062;
constexpr int kAgentModesTag = 1057;
constexpr int kTaxModeBits = static_cast<int>(kxtypes::regparm::TaxMode::bitNames.size());
constexpr int kAgentModesBits = 7;

std::string typeName(const TagValue& v) { return fn::tags::KindName(v); }

// The value's plain form (%v).
std::string plain(const TagValue& v) { return fn::tags::ValueText(v); }

// The texts of a value that cannot go into the tables as it stands: too long for its tag (as
// the dictionary gives its length), or with a character the code pages lack.
std::vector<std::string> textProblems(std::string_view text, int tag) {
  std::vector<std::string> out;
  if (auto p = detail::overLength(text, fn::tags::Lookup(tag).Length)) out.push_back(*p);
  if (auto p = detail::unheldCharacter(text)) out.push_back(*p);
  return out;
}

// The first word of a line.
std::string_view firstWord(std::string_view line) {
  line = platform::TrimSpace(line);
  return line.substr(0, line.find_first_of(" \t"));
}

// The word as a signed 8-bit decimal number, with the parse error's text as strconv gives it.
platform::Result<std::int8_t> parseInt8(std::string_view word) {
  const std::string quoted = platform::Quote(word);
  const char* first = word.data();
  const char* last = word.data() + word.size();
  if (!word.empty() && word.front() == '+') ++first;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (word.empty() || first == last || ptr != last ||
      (ec != std::errc() && ec != std::errc::result_out_of_range) ||
      (word.front() == '+' && first < last && *first == '-')) {
    return platform::Fail("strconv.ParseInt: parsing " + quoted + ": invalid syntax");
  }
  if (ec == std::errc::result_out_of_range || v < -128 || v > 127) {
    return platform::Fail("strconv.ParseInt: parsing " + quoted + ": value out of range");
  }
  return static_cast<std::int8_t>(v);
}

class Dialog {
 public:
  Dialog(const fn::tags::Tag& report, std::string fnNumber, Console& console,
         const DialogSettings& settings)
      : report_(report), fnNumber_(std::move(fnNumber)), console_(console), settings_(settings) {}

  platform::Status Run() {
    console_.Write(Sprintf("Отчёт о регистрации в формате ФФД %s\n",
                           {fn::tags::FormatName(settings_.version)}));
    std::map<int, std::uint8_t> modes;
    for (const Parameter& p : kParameters) {
      if (!p.Asked()) continue;
      auto answer = ask(p);
      if (!answer) return std::unexpected(answer.error());
      if (p.source == Source::Flag) {
        // A mode flag is a number, tested as soon as it is given.
        const auto* flag = std::get_if<std::uint8_t>(&*answer);
        if (flag == nullptr) {
          return platform::Fail(Sprintf("%s: ожидалось число uint8, получено %s %s",
                                        {std::string(p.name), typeName(*answer), plain(*answer)}));
        }
        // A flag sets its own bit and no other; a report's flag that is not 0 or 1 counts as
        // set and is warned about with the other checks.
        std::uint8_t& mode = modes[p.field];
        if (*flag != 0) mode = static_cast<std::uint8_t>(mode | (1U << p.bit));
      }
      answers_[p.tag] = std::move(*answer);
    }
    modes_ = std::move(modes);

    printSummary();
    const std::vector<std::string> warnings = checks();
    for (const auto& w : warnings) console_.Write("Внимание: " + w + "\n");

    bool save = true;
    if (settings_.keep) {
      std::vector<std::string> reasons;
      if (missingOrBlank(1018)) reasons.push_back("нет ИНН пользователя (тег 1018)");
      if (missingOrBlank(1037)) reasons.push_back("нет регистрационного номера (тег 1037)");
      reasons.insert(reasons.end(), warnings.begin(), warnings.end());
      if (!reasons.empty()) {
        std::string text = "без вопросов не сохраняю";
        for (const auto& r : reasons) text += "; " + r;
        return platform::Fail(text);
      }
    } else {
      auto yes = yesno("Сохранить в БД?");
      if (!yes) return std::unexpected(yes.error());
      save = *yes;
    }
    if (save) {
      const auto before = RegistrationTablesText();
      // Both tables are one save: after a failure, a kill or a power cut every field is as
      // before or every field as asked.
      std::vector<tables::CellWrite> writes;
      for (int table : {kRegistrationTable, kSecondTable}) {
        console_.Write(Sprintf("Сохранение в таблице %d\n", {table}));
        auto cells = cellsOfTable(table);
        if (!cells) {
          return platform::Fail(Sprintf("сохранение в таблице %d: %s", {table, cells.error()}));
        }
        writes.insert(writes.end(), cells->begin(), cells->end());
      }
      // With a copy of what the save replaces, in the same unit (-undo takes it back).
      auto backup = SaveWithBackup(writes);
      if (!backup) {
        return platform::Fail(Sprintf("сохранение в таблицах 100 и 200: %s", {backup.error()}));
      }
      console_.Write(ChangedFieldsLine(before, RegistrationTablesText()));
      console_.Write(Sprintf("Прежние значения сохранены в %s\n", {*backup}));
    }
    console_.Write("\nРезультат:\n");
    console_.Write(TableText(kRegistrationTable));
    console_.Write(TableText(kSecondTable));
    return {};
  }

 private:
  // One line of input, or the error of an input that has ended.
  platform::Result<std::string> readLine(std::string_view question) {
    return ReadAnswer(console_, question);
  }

  platform::Result<bool> yesno(const std::string& prompt) {
    if (settings_.keep) return false;
    return AskYesNo(console_, prompt);
  }

  // The value of the parameter: the report's unless the operator gives another.
  platform::Result<TagValue> ask(const Parameter& p) {
    const std::string prompt(p.name);
    std::optional<TagValue> value;
    if (fn::tags::TagPtr tag = report_.FindFirst(p.tag)) value = tag->Value;
    // Where the report has the conditions of use, a flag is their bit.
    const fn::tags::TagPtr conditions =
        p.conditionBit >= 0 ? report_.FindFirst(detail::kConditionsTag) : nullptr;
    if (const auto* bits = conditions ? std::get_if<std::uint32_t>(&conditions->Value) : nullptr) {
      value = static_cast<std::uint8_t>((*bits >> p.conditionBit) & 1U);
      if (!settings_.keep) {
        console_.Write(Sprintf("  %s: бит %d тега %d (условия применения ККТ)\n",
                               {prompt, p.conditionBit, int{detail::kConditionsTag}}));
      }
    }
    if (!value && !carried(p)) {
      value = tableValue(p);
      console_.Write(
          Sprintf("%s (тег %d): в отчёте формата ФФД %s его нет, остаётся значение "
                  "таблицы 100 [%s]\n",
                  {prompt, p.tag, fn::tags::FormatName(settings_.version), shown(plain(*value))}));
    }
    if (!value) missing_.push_back(p);
    showTableValue(p, value);
    return getValueFromTag(value, p.tag, prompt, p.source == Source::Flag);
  }

  // Whether the report's format carries the parameter: 1.2 writes no agent flags of the
  // register (1057), and its flags only as bits of 1290.
  bool carried(const Parameter& p) const {
    if (settings_.version != fn::tags::kFormat12) return true;
    return p.tag != kAgentModesTag && p.conditionBit < 0;
  }

  // What table 100 holds for the parameter (a flag: its bit); the empty text or 0 when the
  // cell cannot be read.
  TagValue tableValue(const Parameter& p) {
    if (auto current = tableCurrent(p)) return *current;
    if (p.IsText()) return std::string();
    return std::uint8_t{0};
  }

  std::optional<TagValue> tableCurrent(const Parameter& p) {
    const auto data = tables_.GetTableData({kRegistrationTable, 1, p.field}, ValueType::Any);
    if (!data) return std::nullopt;
    if (const auto* n = std::get_if<std::uint8_t>(&data->value)) {
      return p.bit < 0 ? *n : static_cast<std::uint8_t>((*n >> p.bit) & 1);
    }
    if (const auto* s = std::get_if<std::string>(&data->value)) return *s;
    return std::nullopt;
  }

  // `flag`: a mode flag, which takes 0 or 1 only.
  platform::Result<TagValue> getValueFromTag(const std::optional<TagValue>& tag, int tagID,
                                             const std::string& prompt, bool flag) {
    bool input = false;
    if (tag) {
      auto yes = yesno(
          Sprintf("Отредактировать значение [%d, %s] [%s]", {tagID, prompt, shown(plain(*tag))}));
      if (!yes) return std::unexpected(yes.error());
      if (!*yes) return *tag;
      input = true;
    }
    if (!fn::tags::TagsDescription.contains(tagID)) {
      return platform::Fail(Sprintf("Тэг %d не найден", {tagID}));
    }
    const fn::tags::TagEntry& entry = fn::tags::Lookup(tagID);
    if (!tag) {
      auto yes = yesno(Sprintf("Параметр регистрации [%s] не найден, ввести значение", {prompt}));
      if (!yes) return std::unexpected(yes.error());
      input = *yes;
    }
    if (entry.Type == fn::tags::Type::Byte) {
      if (!input) return TagValue(std::uint8_t{0});
      for (;;) {
        console_.Write(prompt + ": ");
        auto line = readLine(prompt);
        if (!line) return std::unexpected(line.error());
        auto n = parseInt8(firstWord(*line));
        if (!n) {
          console_.Write(Sprintf("Ошибка распознавания числа: %+v", {n.error()}) + "\n");
        } else if (flag && *n != 0 && *n != 1) {
          console_.Write(refused("признак принимает только 0 или 1"));
        } else {
          return TagValue(static_cast<std::uint8_t>(*n));
        }
      }
    }
    if (entry.Type == fn::tags::Type::String) {
      if (!input) return TagValue(std::string());
      for (;;) {
        console_.Write(prompt + ": ");
        auto line = readLine(prompt);
        if (!line) return std::unexpected(line.error());
        std::string text(platform::TrimSpace(*line));
        auto problems = textProblems(text, tagID);
        if (auto c = detail::controlCharacter(text)) problems.insert(problems.begin(), *c);
        if (!problems.empty()) {
          std::string why;
          for (const auto& p : problems) why += (why.empty() ? "" : "; ") + p;
          console_.Write(refused(why));
          continue;
        }
        console_.Write(Sprintf("Вы ввели: [%s]\n", {shown(text)}));
        return TagValue(std::move(text));
      }
    }
    return platform::Fail(Sprintf("unused type %s", {entry.TagType}));
  }

  // The line after an answer that is not taken; the question follows again.
  static std::string refused(const std::string& why) {
    return "Значение не принято: " + why + "\n";
  }

  // Before a question: what table 100 holds for the parameter when it is not what the report
  // gives.
  void showTableValue(const Parameter& p, const std::optional<TagValue>& tag) {
    if (settings_.keep) return;
    const auto current = tableCurrent(p);
    if (!current) return;
    TagValue reported;
    if (tag) {
      reported = *tag;
    } else if (std::holds_alternative<std::string>(*current)) {
      reported = std::string();
    } else {
      reported = std::uint8_t{0};
    }
    if (*current != reported) {
      console_.Write(Sprintf("  в таблице 100 сейчас: [%s]\n", {shown(plain(*current))}));
    }
  }

  const TagValue& answer(int tag) { return answers_[tag]; }

  // The value of a row that is a field of its own, as the summary shows it and the save
  // writes it.
  TagValue fieldValue(const Parameter& p) {
    switch (p.source) {
      case Source::Text:
      case Source::Byte:
      case Source::Flag:
        return answer(p.tag);
      case Source::Modes:
        return modes_[p.field];
      case Source::FNNumber:
        return fnNumber_;
      case Source::Serial:
        return settings_.serial;
    }
    return {};
  }

  std::string text(int tag) {
    const auto* s = std::get_if<std::string>(&answers_[tag]);
    return s ? *s : std::string();
  }

  bool missingOrBlank(int tag) {
    const std::string value = text(tag);
    return platform::TrimSpace(value).empty();
  }

  // Every field but the serial number, which is the register's own: "<field>. <name>: <value>".
  void printSummary() {
    if (settings_.keep) {
      for (const Parameter& p : missing_) {
        console_.Write(
            Sprintf("Нет в отчёте о регистрации: %s (тег %d)\n", {std::string(p.name), p.tag}));
      }
    }
    for (const Parameter& p : kParameters) {
      if (!p.IsField() || p.source == Source::Serial) continue;
      console_.Write(std::to_string(p.field) + ". " + std::string(p.name) + ": " +
                     shown(plain(fieldValue(p))) + "\n");
    }
  }

  // What the operator should look at before saving: first each value that the tables cannot
  // hold as the format means it (the report's own values; answers are checked when given),
  // then the checks across values.
  std::vector<std::string> checks() {
    std::vector<std::string> out;
    for (const Parameter& p : kParameters) {
      if (!p.Asked()) continue;
      const std::string what = Sprintf("%s (тег %d)", {std::string(p.name), p.tag});
      const TagValue& value = answer(p.tag);
      if (const auto* s = std::get_if<std::string>(&value)) {
        for (const auto& problem : textProblems(*s, p.tag)) out.push_back(what + ": " + problem);
        continue;
      }
      const auto* n = std::get_if<std::uint8_t>(&value);
      if (n == nullptr) continue;
      if (p.source == Source::Flag && *n > 1) {
        out.push_back(Sprintf("%s: значение %d, а признак принимает только 0 или 1", {what, *n}));
      }
      const int bits = p.tag == kTaxModeTag      ? kTaxModeBits
                       : p.tag == kAgentModesTag ? kAgentModesBits
                                                 : 0;
      if (bits > 0 && (*n >> bits) != 0) {
        out.push_back(Sprintf("%s: значение %d, а значимы только биты 0–%d", {what, *n, bits - 1}));
      }
    }
    const std::pair<int, std::string_view> inns[] = {
        {1018, "ИНН пользователя"}, {1017, "ИНН ОФД"}, {1203, "ИНН уполномоченного лица"}};
    for (const auto& [tag, what] : inns) {
      const std::string value = text(tag);
      const std::string_view inn = platform::TrimSpace(value);
      if (!inn.empty() && !kxtypes::regparm::INN(std::string(inn)).CheckDigitsValid()) {
        out.push_back(Sprintf("%s [%s] не проходит проверку контрольных цифр",
                              {std::string(what), shown(inn)}));
      }
    }
    const std::string regValue = text(1037), innValue = text(1018);
    const std::string_view reg = platform::TrimSpace(regValue);
    const std::string_view inn = platform::TrimSpace(innValue);
    if (!reg.empty() && !kxtypes::regparm::CheckRegistrationNumber(reg, inn, settings_.serial)) {
      out.push_back(Sprintf(
          "регистрационный номер [%s] не сходится с ИНН пользователя [%s] и заводским номером "
          "ККТ [%s]",
          {shown(reg), shown(inn), shown(settings_.serial)}));
    }
    if (auto kkt = report_.FindFirst(1013)) {
      const auto* serial = std::get_if<std::string>(&kkt->Value);
      if (serial && !detail::sameSerialNumber(*serial, settings_.serial)) {
        out.push_back(Sprintf(
            "ФН зарегистрирован с ККТ заводской номер [%s], у этой ККТ заводской номер [%s]",
            {shown(platform::TrimSpace(*serial)), shown(settings_.serial)}));
      }
    }
    return out;
  }

  platform::Result<tables::CellWrite> stringCell(int table, int field, const TagValue& value) {
    const auto* s = std::get_if<std::string>(&value);
    if (s == nullptr) {
      return platform::Fail(
          Sprintf("Ошибочный тип string-значения: %s %s", {typeName(value), plain(value)}));
    }
    return tables::CellWrite{{table, 1, field}, platform::EncodeWindows1251(*s), ValueType::String};
  }

  platform::Result<tables::CellWrite> uint8Cell(int table, int field, const TagValue& value) {
    const auto* n = std::get_if<std::uint8_t>(&value);
    if (n == nullptr) {
      return platform::Fail(
          Sprintf("Ошибочный тип uint8-значения: %s %s", {typeName(value), plain(value)}));
    }
    return tables::CellWrite{{table, 1, field}, {*n}, ValueType::Uint8};
  }

  // The cells of row 1 of `table` the save writes, in field order (the serial number in table
  // 200 only).
  platform::Result<std::vector<tables::CellWrite>> cellsOfTable(int table) {
    std::vector<tables::CellWrite> cells;
    for (const Parameter& p : kParameters) {
      if (!p.IsField() || (p.source == Source::Serial && table != kSecondTable)) continue;
      const TagValue value = fieldValue(p);
      auto cell = p.IsText() ? stringCell(table, p.field, value) : uint8Cell(table, p.field, value);
      if (!cell) return std::unexpected(cell.error());
      cells.push_back(std::move(*cell));
    }
    return cells;
  }

  const fn::tags::Tag& report_;
  const std::string fnNumber_;
  Console& console_;
  const DialogSettings& settings_;
  tables::tableGetterSetter tables_;
  std::map<int, TagValue> answers_;
  std::vector<Parameter> missing_;
  // The mode bytes the flags make, by field.
  std::map<int, std::uint8_t> modes_;
};

}  // namespace

platform::Status RunDialog(const fn::tags::Tag& report, const std::string& fnNumber,
                           Console& console, const DialogSettings& settings) {
  return Dialog(report, fnNumber, console, settings).Run();
}

}  // namespace utils::restore_registration
