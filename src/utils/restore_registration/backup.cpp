#include "utils/restore_registration/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "db/cell_store.h"
#include "db/db.h"
#include "platform/file.h"
#include "platform/json_decode.h"
#include "platform/json_object.h"
#include "platform/log.h"
#include "utils/restore_registration/table_print.h"

namespace utils::restore_registration {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kMarker = "restore_registration";
constexpr int kVersion = 1;
constexpr std::string_view kNamePrefix = "registration-";
// BackupFileName writes this prefix and suffix and nameKey looks for them. If they change, copies
// saved under the old form no longer get a key, so pruning leaves them in the folder.
constexpr std::string_view kNameSuffix = ".json";
// "20261215T183000Z"
constexpr std::size_t kStampLength = 16;
// BackupCell carries no row: the encoder writes this one, and isRegistrationCell refuses another.
constexpr int kRow = 1;

// Opens the refusals of a text not recognised as a copy at all (too deep, not JSON, wrong marker
// or version). Later refusals, once the text is known to be a copy, mostly go through damaged().
const std::string kNotOurs = "не резервная копия restore_registration";

platform::Error damaged(std::string_view what) {
  return platform::Error(fmt::format("копия повреждена: {}", what));
}

// The sum is taken over the compact dump, not over the bytes of the file, so spacing between
// tokens does not matter, while key order does, as ordered_json keeps it. Invalid UTF-8 is
// replaced because dump would otherwise throw. The result has eight lowercase hex digits with
// leading zeros: 0x1a2b gives "00001a2b".
std::string checkValue(const Json& withoutCheck) {
  const std::string text = withoutCheck.dump(-1, ' ', false, Json::error_handler_t::replace);
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  return fmt::format("{:08x}", static_cast<std::uint32_t>(crc));
}

struct Stamp {
  int year, month, day, hour, minute, second;
};

// Splits the time as UTC. Flooring to days first leaves a remainder within one day: 90123 seconds
// after the epoch is day 1 plus 3723 seconds, so 1970-01-02 01:02:03.
Stamp stampOf(std::chrono::system_clock::time_point now) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  const auto days = std::chrono::floor<std::chrono::days>(secs);
  const std::chrono::year_month_day ymd(days);
  const std::chrono::hh_mm_ss hms(secs - days);
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}

// "2026-12-15T18:30:00Z"
bool isCreatedTime(std::string_view t) {
  // A 'd' stands for one digit and any other character for itself. This tests the shape, not
  // whether month or hour are in range.
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
  if (t.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (kForm[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != kForm[i]) return false;
  }
  return true;
}

// BackupOf and DecodeBackup share this test, so a cell that one may record is a cell that the
// other accepts.
bool isRegistrationCell(int table, int row, int field) {
  return (table == 100 || table == 200) && row == kRow && field >= 1 && field <= kLastField;
}

// The cell file's JSON object as the store writes it.
Json fileObject(const db::FileData& data) {
  return Json::parse(db::EncodeFileData(data), nullptr, /*allow_exceptions=*/false);
}

// Turns one "file" object back into cell data by passing it through the store's own decoder, then
// encodes the decoded value again and compares. `cell` is the address, used in the error texts.
platform::Result<db::FileData> fileDataOf(const Json& object, std::string_view cell) {
  if (!object.is_object())
    return std::unexpected(damaged(fmt::format("ячейка {}: не объект", cell)));
  const std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto data = db::DecodeFileData(text);
  if (!data) {
    return std::unexpected(damaged(fmt::format("ячейка {}: {}", cell, data.error().Message())));
  }
  auto bytes = data->Bytes();
  if (!bytes) {
    return std::unexpected(damaged(fmt::format("ячейка {}: {}", cell, bytes.error().Message())));
  }
  // Exactly what the store writes for that value: nothing left out, added or written another
  // way.
  auto written = db::NewFileData(data->ValueType, *bytes);
  // Objects of ordered_json compare entry by entry in order, so the same keys in another order are
  // refused too.
  if (!written || fileObject(*written) != object) {
    return std::unexpected(
        damaged(fmt::format("ячейка {}: не в том виде, в каком её пишет хранилище", cell)));
  }
  return std::move(*data);
}

// The time and sequence in a copy's file name, for ordering; none for another name.
std::optional<std::pair<std::string, int>> nameKey(std::string_view name) {
  if (!name.starts_with(kNamePrefix) || !name.ends_with(kNameSuffix)) return std::nullopt;
  name.remove_prefix(kNamePrefix.size());
  name.remove_suffix(kNameSuffix.size());
  if (name.size() < kStampLength) return std::nullopt;
  const std::string_view stamp = name.substr(0, kStampLength);
  for (std::size_t i = 0; i < kStampLength; ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (i == 8 ? stamp[i] != 'T' : i == 15 ? stamp[i] != 'Z' : !digit) return std::nullopt;
  }
  name.remove_prefix(kStampLength);
  int sequence = 1;
  if (!name.empty()) {
    // Accepts just the spelling BackupFileName gives: "-2" or "-10" pass, while "-02", "-1" and
    // "-2x" yield none. A name without this part counts as sequence 1.
    if (name.size() < 2 || name[0] != '-' || name[1] == '0') return std::nullopt;
    auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), sequence);
    if (ec != std::errc() || end != name.data() + name.size() || sequence < 2) {
      return std::nullopt;
    }
  }
  return std::pair{std::string(stamp), sequence};
}

// Whether something has the name already. A folder that cannot be looked into counts as
// empty: the save then fails on it with the reason.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// More saves within one second than this means something else is wrong.
constexpr int kMaxSequence = 1000;

}  // namespace

std::string BackupFolder() { return fmt::format("{}/backup", db::DataFolder()); }

std::string EncodeBackup(const Backup& backup) {
  Json cells = Json::array();
  for (const auto& c : backup.cells) {
    Json cell;
    cell["table"] = c.table;
    cell["row"] = kRow;
    cell["field"] = c.field;
    // A null keeps the fact that the cell had no readable file, which differs from a file with an
    // empty value.
    cell["file"] = c.file ? fileObject(*c.file) : Json(nullptr);
    cells.push_back(std::move(cell));
  }
  Json doc;
  doc["backup"] = kMarker;
  doc["version"] = kVersion;
  doc["created"] = backup.created;
  doc["cells"] = std::move(cells);
  // The right side of an assignment is evaluated first, so the sum is computed before the "crc32"
  // key exists in the document. DecodeBackup relies on this when it erases the key before
  // checking.
  doc["crc32"] = checkValue(doc);
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

platform::Result<Backup> DecodeBackup(std::string_view text) {
  // The check value re-writes the document recursively: no nesting a copy never has.
  if (auto deep = platform::JsonTooDeep(text)) return platform::Fail(kNotOurs + ": " + *deep);
  const auto parsed = platform::ParseJson(text);
  if (!parsed || !parsed->is_object()) return platform::Fail(kNotOurs);
  // Keys beside a copy's are looked at once the check value says the text is whole. A key
  // written twice is no copy's.
  auto doc = platform::JsonAt(*parsed).Object({"backup", "version", "created", "cells", "crc32"},
                                              platform::JsonUnknownKeys::Allow);
  if (!doc) return platform::Fail(kNotOurs);
  std::string marker;
  doc->Read("backup", marker);
  if (!doc->Ok() || marker != kMarker) return platform::Fail(kNotOurs);
  int version = 0;
  doc->Read("version", version);
  if (!doc->Ok() || version != kVersion) return platform::Fail(kNotOurs + ": версия не 1");
  std::string expected;
  doc->Read("crc32", expected);
  if (!doc->Has("crc32") || !doc->Ok()) return std::unexpected(damaged("нет crc32"));
  Json body = *parsed;
  body.erase("crc32");
  if (checkValue(body) != expected) {
    return std::unexpected(damaged("контрольная сумма не сходится"));
  }
  if (auto extra = doc->FirstUnknown()) {
    return std::unexpected(damaged(fmt::format("лишний ключ {}", *extra)));
  }

  Backup out;
  doc->Read("created", out.created);
  if (!doc->Ok() || !isCreatedTime(out.created)) {
    return std::unexpected(damaged("нет времени создания"));
  }
  std::vector<platform::JsonAt> cells;
  if (const auto at = doc->Get("cells")) {
    if (auto list = at->List()) cells = std::move(*list);
  }
  if (cells.empty()) return std::unexpected(damaged("нет ячеек"));
  std::set<std::pair<int, int>> seen;
  for (const auto& at : cells) {
    auto cell = at.Object({platform::Required("table"), platform::Required("row"),
                           platform::Required("field"), platform::Required("file")});
    if (!cell) return std::unexpected(damaged("ячейка не в виде {table, row, field, file}"));
    int table = 0, row = 0, field = 0;
    cell->Read("table", table);
    cell->Read("row", row);
    cell->Read("field", field);
    if (!cell->Ok()) return std::unexpected(damaged("адрес ячейки не число"));
    const std::string name = fmt::format("{}/{}/{}", table, row, field);
    if (!isRegistrationCell(table, row, field)) {
      return platform::Fail(
          fmt::format("ячейка {} вне строки 1 таблиц 100 и 200 (поля 1–18)", name));
    }
    if (!seen.emplace(table, field).second) {
      return platform::Fail(fmt::format("ячейка {} указана дважды", name));
    }
    BackupCell c{table, field, std::nullopt};
    if (const auto file = cell->Need("file"); !file.IsNull()) {
      auto data = fileDataOf(file.Value(), name);
      if (!data) return std::unexpected(data.error());
      c.file = std::move(*data);
    }
    out.cells.push_back(std::move(c));
  }
  return out;
}

// The first copy of a second has no number: "registration-20261215T183000Z.json", then
// "registration-20261215T183000Z-2.json". Zero-padded digits make the text order of stamps their
// time order, which the sorting in PruneBackups uses.
std::string BackupFileName(std::chrono::system_clock::time_point now, int sequence) {
  const Stamp s = stampOf(now);
  return fmt::format("{}{:04}{:02}{:02}T{:02}{:02}{:02}Z{}{}", kNamePrefix, s.year, s.month, s.day,
                     s.hour, s.minute, s.second,
                     sequence > 1 ? fmt::format("-{}", sequence) : std::string(), kNameSuffix);
}

// Reads the cell files as they are at the call, so it has to run before the write whose old values
// it records. The new values in `writes` are not looked at, only the addresses.
platform::Result<Backup> BackupOf(std::span<const tables::CellWrite> writes,
                                  std::chrono::system_clock::time_point now) {
  const Stamp s = stampOf(now);
  Backup out{fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", s.year, s.month, s.day, s.hour,
                         s.minute, s.second),
             {}};
  std::set<std::pair<int, int>> seen;
  for (const auto& w : writes) {
    if (!isRegistrationCell(w.ta.TableNo, w.ta.RowNo, w.ta.FieldNo)) {
      return platform::Fail(fmt::format("ячейка {}/{}/{} вне строки 1 таблиц 100 и 200",
                                        w.ta.TableNo, w.ta.RowNo, w.ta.FieldNo));
    }
    // A cell written twice is copied as it is before the save, once.
    if (!seen.emplace(w.ta.TableNo, w.ta.FieldNo).second) continue;
    auto content = db::CellFileContent(w.ta.TableNo, w.ta.RowNo, w.ta.FieldNo);
    // A cell file the store fails to read ends the whole backup, whereas content that was read but
    // does not decode is logged and recorded as no file.
    if (!content) return std::unexpected(content.error());
    BackupCell c{w.ta.TableNo, w.ta.FieldNo, std::nullopt};
    if (*content) {
      // The value as the cell reads it, in the form the store writes it.
      auto data = db::DecodeFileData(**content);
      auto bytes = data ? data->Bytes() : platform::Result<std::vector<std::uint8_t>>();
      auto written = data && bytes ? db::NewFileData(data->ValueType, *bytes)
                                   : platform::Result<db::FileData>();
      // All three are tested because the default results stand in for skipped steps and hold an
      // empty value, so they look like success: `written` alone would be true after a failed
      // decode.
      if (data && bytes && written) {
        c.file = std::move(*written);
      } else {
        platform::log::Warningf(
            "Cell file {}_1_{}.tbl holds no readable cell; the backup records it as no file",
            w.ta.TableNo, w.ta.FieldNo);
      }
    }
    out.cells.push_back(std::move(c));
  }
  return out;
}

platform::Result<std::string> ReadPlainFile(const std::string& path, std::size_t maxSize,
                                            std::string_view notWhat) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return platform::Fail(fmt::format("open {}: {}", path, platform::ErrnoText(errno)));
  platform::File file(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    return platform::Fail(fmt::format("stat {}: {}", path, platform::ErrnoText(errno)));
  }
  if (!S_ISREG(st.st_mode)) return platform::Fail(fmt::format("{}: не файл", notWhat));
  if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
    return platform::Fail(fmt::format("{}: файл больше {} МБ", notWhat, maxSize >> 20));
  }
  return platform::ReadAll(file, path);
}

platform::Result<std::string> SaveWithBackup(std::span<const tables::CellWrite> writes) {
  const auto now = std::chrono::system_clock::now();
  auto backup = BackupOf(writes, now);
  if (!backup) {
    return platform::Fail(fmt::format("копия прежних значений: {}; ни одна ячейка не изменена",
                                      backup.error().Message()));
  }
  std::string name;
  for (int sequence = 1;; ++sequence) {
    if (sequence > kMaxSequence) {
      return platform::Fail(fmt::format(
          "копия прежних значений: в {} уже {} копий этой секунды; ни одна ячейка не изменена",
          BackupFolder(), kMaxSequence));
    }
    name = BackupFileName(now, sequence);
    if (!exists(fmt::format("{}/{}", BackupFolder(), name))) break;
  }
  const db::SideFile file{fmt::format("backup/{}", name), EncodeBackup(*backup)};
  if (auto st = tables::tableSetter().SetROTablesData(writes, std::span(&file, 1)); !st) {
    return std::unexpected(st.error());
  }
  PruneBackups(kBackupsKept, name);
  return fmt::format("{}/{}", BackupFolder(), name);
}

void PruneBackups(std::size_t keep, std::string_view spare) {
  const std::string folder = BackupFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::pair<std::pair<std::string, int>, std::string>> copies;
  bool spared = false;
  while (const dirent* e = ::readdir(dir)) {
    if (!spare.empty() && e->d_name == spare) {
      spared = true;
      continue;
    }
    if (auto key = nameKey(e->d_name)) copies.emplace_back(std::move(*key), e->d_name);
  }
  ::closedir(dir);
  if (spared && keep > 0) --keep;
  if (copies.size() <= keep) return;
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a > b; });
  for (std::size_t i = keep; i < copies.size(); ++i) {
    const std::string path = fmt::format("{}/{}", folder, copies[i].second);
    if (::unlink(path.c_str()) != 0) {
      platform::log::Warningf("Removing the old backup {}: {}", path, platform::ErrnoText(errno));
    }
  }
}

}  // namespace utils::restore_registration
