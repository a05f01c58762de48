#include "utils/restore_registration/undo.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fn/tags/tags.h"
#include "kxtypes/tables/tables.h"
#include "platform/file.h"
#include "platform/trim.h"
#include "tables/tables.h"
#include "utils/restore_registration/answer_checks.h"
#include "utils/restore_registration/backup.h"
#include "utils/restore_registration/parameters.h"
#include "utils/restore_registration/table_print.h"

namespace utils::restore_registration {
namespace {

constexpr int kTextType = 4;  // a cell file's value type of a text
constexpr int kFNNumberTag = 1041;
constexpr int kSerialTag = 1013;

// The copy's value of a cell as the tables print it.
std::string copyText(const BackupCell& c) {
  if (!c.file) return "нет файла: значение по умолчанию";
  switch (c.file->ValueType) {
    case 1:
      return std::to_string(c.file->Uint8Value);
    case 2:
      return std::to_string(c.file->Uint16Value);
    case 3:
      return std::to_string(c.file->Uint32Value);
    default:
      return c.file->StringValue;
  }
}

// A copy of 33 cells is a few kilobytes; anything much larger is not one.
constexpr std::size_t kMaxCopySize = 1 << 20;

// The parameter a field of row 1 is (the dialog's table of them); null for a field that is
// none.
const detail::Parameter* parameterOf(int field) {
  for (const auto& p : detail::kParameters) {
    if (p.IsField() && p.field == field) return &p;
  }
  return nullptr;
}

// Why the copy's text cannot go back into its cell: what the dialog refuses in a typed answer
// (a control character, a character a code page lacks, more characters than its tag takes).
std::optional<std::string> textProblem(const detail::Parameter& p, std::string_view text) {
  if (auto c = detail::controlCharacter(text)) return c;
  if (auto u = detail::unheldCharacter(text)) return u;
  // The drive's number and the serial number take the length of their tags in the report.
  const int tag = p.source == detail::Source::FNNumber ? kFNNumberTag
                  : p.source == detail::Source::Serial ? kSerialTag
                                                       : p.tag;
  return detail::overLength(text, tag > 0 ? fn::tags::Lookup(tag).Length : 0);
}

}  // namespace

platform::Status RunUndo(const std::string& path, Console& console, const UndoSettings& settings) {
  const bool keep = settings.keep;
  const auto refused = [&path](std::string_view why) {
    return platform::Fail(fmt::format("резервная копия {}: {}", path, why));
  };
  auto text = ReadPlainFile(path, kMaxCopySize, "не резервная копия restore_registration");
  if (!text) return refused(text.error().Message());
  auto backup = DecodeBackup(*text);
  if (!backup) return refused(backup.error().Message());

  const tables::tableGetter getter;
  std::vector<tables::CellWrite> writes;
  // Set when the copy's serial number is another register's.
  std::optional<std::string> otherRegister;
  for (const auto& c : backup->cells) {
    const kxtypes::tables::TableAddr ta{c.table, 1, c.field};
    auto type = getter.GetCellType(ta);
    if (!type) {
      return refused(fmt::format("ячейки {}/1/{} нет в таблицах", c.table, c.field));
    }
    if (!c.file) {
      writes.push_back({ta, {}, *type, /*remove=*/true});
      continue;
    }
    if (c.file->ValueType != kxtypes::tables::Code(*type)) {
      return refused(fmt::format("ячейка {}/1/{}: в копии тип {}, у ячейки тип {}", c.table,
                                 c.field, c.file->ValueType, kxtypes::tables::Code(*type)));
    }
    // A copy is checked as the dialog checks answers: a text with a CRC that is right may
    // still be nothing the tables, the drive or the printer should hold.
    const detail::Parameter* p = parameterOf(c.field);
    if (p != nullptr && p->IsText() && c.file->ValueType == kTextType) {
      if (auto why = textProblem(*p, c.file->StringValue)) {
        return refused(fmt::format("ячейка {}/1/{} ({}): {}", c.table, c.field, p->name, *why));
      }
      if (p->source == detail::Source::Serial &&
          !detail::sameSerialNumber(c.file->StringValue, settings.serial)) {
        otherRegister = fmt::format(
            "копия сделана на ККТ с заводским номером [{}], у этой ККТ заводской номер [{}]",
            detail::shown(platform::TrimSpace(c.file->StringValue)),
            detail::shown(settings.serial));
      }
    }
    auto bytes = c.file->Bytes();
    if (!bytes) return refused(bytes.error().Message());
    writes.push_back({ta, std::move(*bytes), *type});
  }

  console.Write(fmt::format("Резервная копия {} от {}:\n", detail::shown(path), backup->created));
  for (const auto& c : backup->cells) {
    console.Write(fmt::format("{}/1/{}: сейчас [{}], в копии [{}]\n", c.table, c.field,
                              detail::shown(CellText(c.table, c.field)),
                              detail::shown(copyText(c))));
  }
  // Another register's values are not put back without a person saying so.
  if (otherRegister) {
    if (keep) return refused(*otherRegister + "; без вопросов не сохраняю");
    console.Write(fmt::format("Внимание: {}\n", *otherRegister));
  }
  bool save = true;
  if (!keep) {
    auto yes = AskYesNo(console, "Сохранить в БД?");
    if (!yes) return std::unexpected(yes.error());
    save = *yes;
  }
  if (save) {
    console.Write("Сохранение в таблицах 100 и 200\n");
    const auto before = RegistrationTablesText();
    auto made = SaveWithBackup(writes);
    if (!made) {
      return platform::Fail(
          fmt::format("сохранение в таблицах 100 и 200: {}", made.error().Message()));
    }
    console.Write(ChangedFieldsLine(before, RegistrationTablesText()));
    console.Write(fmt::format("Прежние значения сохранены в {}\n", *made));
  }
  console.Write("\nРезультат:\n");
  for (int table : kRegistrationTables) console.Write(TableText(table));
  return {};
}

}  // namespace utils::restore_registration
