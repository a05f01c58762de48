#include "db/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "db/file_data.h"
#include "platform/json_decode.h"
#include "platform/json_object.h"

namespace db::detail {
namespace {

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a plain char may be negative from 0x80 up and would then index before the
  // table; 0xD0 gives 13 and 0, written "d0".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
  }
  return out;
}

// Reads only what hexOf writes, so upper-case digits are refused. Empty text gives an empty
// string, not nullopt, which keeps an empty file apart from bad hex.
std::optional<std::string> bytesOfHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

}  // namespace

bool IsCellFileName(std::string_view name) {
  const std::string_view whole = name;
  constexpr std::string_view kSuffix = ".tbl";
  if (!name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  int numbers[3];
  for (int i = 0; i < 3; ++i) {
    // from_chars skips no spaces, takes no plus sign and reports a number outside int, so
    // "2147483648_1_1.tbl" fails here.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), numbers[i]);
    if (ec != std::errc()) return false;
    name.remove_prefix(static_cast<std::size_t>(end - name.data()));
    if (i < 2) {
      if (!name.starts_with('_')) return false;
      name.remove_prefix(1);
    }
  }
  if (!name.empty()) return false;
  // Plain decimal only: "007" or "-0" would be a second name of the same cell.
  return fmt::format("{}_{}_{}{}", numbers[0], numbers[1], numbers[2], kSuffix) == whole;
}

bool IsSideFileName(std::string_view name) {
  if (!name.starts_with(kSideFileFolder)) return false;
  name.remove_prefix(kSideFileFolder.size());
  if (!name.starts_with('/')) return false;
  name.remove_prefix(1);
  constexpr std::string_view kSuffix = ".json";
  // The size test asks for at least one character before the suffix.
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix) || name.starts_with('.')) {
    return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  // The set has no "/", so an accepted name lies directly in the folder.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

namespace {

// Why `content` is not what a save writes into `file`: for a cell file, no cell file the store
// reads back; for a side file, no JSON object.
std::optional<std::string> notWhatASaveWrites(std::string_view file, std::string_view content) {
  if (IsCellFileName(file)) {
    auto data = DecodeFileData(content);
    if (!data) return fmt::format("no cell file: {}", data.error().Message());
    // Decoding ignores unknown keys and trailing text, so the comparison catches them:
    // {"value_type":1,"uint8":0} decodes, but encodes without the zero field and is refused.
    if (EncodeFileData(*data) != content) return std::string("no cell file as the store writes it");
    return std::nullopt;
  }
  // The empty test must precede front(). Leading white space is refused, a final line feed is not.
  if (platform::JsonTooDeep(content) || content.empty() || content.front() != '{' ||
      !nlohmann::json::accept(content)) {
    return std::string("no JSON object");
  }
  return std::nullopt;
}

}  // namespace

std::string EncodeJournal(const std::vector<JournalEntry>& entries) {
  nlohmann::json cells = nlohmann::json::array();
  for (const auto& e : entries) {
    nlohmann::json cell = {{"file", e.file}};
    // An empty file becomes "" and a missing one null, so decoding can tell them apart.
    cell["after"] = e.after ? nlohmann::json(hexOf(*e.after)) : nlohmann::json(nullptr);
    cell["before"] = e.before ? nlohmann::json(hexOf(*e.before)) : nlohmann::json(nullptr);
    cells.push_back(std::move(cell));
  }
  // dump throws on invalid UTF-8; the contents are hex by now, so only a file name could cause
  // that.
  return nlohmann::json{{"cells", std::move(cells)}}.dump() + "\n";
}

platform::Result<std::vector<JournalEntry>> DecodeJournal(std::string_view text) {
  const auto damaged = [](std::string_view why) {
    return platform::Fail(fmt::format("damaged journal: {}", why));
  };
  if (auto deep = platform::JsonTooDeep(text)) return damaged(*deep);
  const auto doc = platform::ParseJson(text);
  if (!doc || !doc->is_object()) return damaged("not a JSON object");
  // Keys beside the ones read are left alone: a journal that reads is applied.
  const platform::JsonAt top(*doc);
  const auto root = top.Object({platform::Required("cells")}, platform::JsonUnknownKeys::Allow);
  if (!root) return damaged("no list of cells");
  const auto cells = root->Need("cells").List();
  if (!cells) return damaged("no list of cells");
  std::vector<JournalEntry> out;
  for (const auto& at : *cells) {
    if (!at.Value().is_object()) return damaged("a cell is not an object");
    auto cell = at.Object(
        {platform::Required("file"), platform::Required("after"), platform::Required("before")},
        platform::JsonUnknownKeys::Allow);
    JournalEntry e;
    std::optional<std::string> after, before;
    if (cell) {
      cell->Read("file", e.file);
      cell->Read("after", after);
      cell->Read("before", before);
    }
    if (!cell || !cell->Ok()) return damaged("a cell lacks its file or content");
    if (!IsCellFileName(e.file) && !IsSideFileName(e.file)) {
      return damaged(fmt::format("not a cell file: {}", e.file));
    }
    if (after) {
      auto a = bytesOfHex(*after);
      if (!a) return damaged(fmt::format("bad content of {}", e.file));
      // What a save writes is a cell file as the store encodes it, or a side file that is one
      // JSON object; anything else was never written by a save. (The content before is what
      // the file held, whatever that was, and is put back as it was.)
      if (auto why = notWhatASaveWrites(e.file, *a)) {
        return damaged(fmt::format("content of {} is {}", e.file, *why));
      }
      e.after = std::move(*a);
    }
    if (before) {
      auto b = bytesOfHex(*before);
      if (!b) return damaged(fmt::format("bad content of {}", e.file));
      e.before = std::move(*b);
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace db::detail
