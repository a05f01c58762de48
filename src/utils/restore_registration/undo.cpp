#include "utils/restore_registration/undo.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "kxtypes/tables/tables.h"
#include "platform/file.h"
#include "tables/tables.h"
#include "utils/restore_registration/answer_checks.h"
#include "utils/restore_registration/backup.h"
#include "utils/restore_registration/table_print.h"

namespace utils::restore_registration {
namespace {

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

// The copy's text: a plain file (not a device or a pipe that never ends) of at most
// kMaxCopySize bytes.
platform::Result<std::string> readCopy(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return platform::Fail(fmt::format("open {}: {}", path, platform::ErrnoText(errno)));
  platform::File file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return platform::Fail(fmt::format("stat {}: {}", path, platform::ErrnoText(errno)));
  }
  if (!S_ISREG(st.st_mode))
    return platform::Fail("не резервная копия restore_registration: не файл");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxCopySize) {
    return platform::Fail("не резервная копия restore_registration: файл больше 1 МБ");
  }
  return platform::ReadAll(file, path);
}

}  // namespace

platform::Status RunUndo(const std::string& path, Console& console, bool keep) {
  const auto refused = [&path](std::string_view why) {
    return platform::Fail(fmt::format("резервная копия {}: {}", path, why));
  };
  auto text = readCopy(path);
  if (!text) return refused(text.error().Message());
  auto backup = DecodeBackup(*text);
  if (!backup) return refused(backup.error().Message());

  const tables::tableGetter getter;
  std::vector<tables::CellWrite> writes;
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
