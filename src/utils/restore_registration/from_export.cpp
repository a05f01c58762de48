#include "utils/restore_registration/from_export.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "platform/json_decode.h"
#include "platform/time_parse.h"
#include "utils/restore_registration/answer_checks.h"
#include "utils/restore_registration/backup.h"
#include "utils/restore_registration/registrations.h"

namespace utils::restore_registration {
namespace {

using ExportJson = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Used both as a whole message and as the start of a longer one, where a detail follows after a
// colon.
const std::string kNotOne = "не выгрузка restore_registration";
// The tag under which fromTree adds each re-registration reason, one byte of data per value.
constexpr std::uint16_t kReasonCodeTag = 1101;
// The drive's factory number: 16 digits.
constexpr std::size_t kMaxFNNumber = 16;
// Containers in a report's tree nest a few levels; the JSON bound keeps any deeper out anyway.
constexpr int kMaxTreeDepth = 32;

// `where` grows on the way down: "отчёт 2" becomes "отчёт 2: значение 5", and the third child of
// that value "отчёт 2: значение 5/3". Positions count from 1.
platform::Error damaged(std::string_view where, std::string_view what) {
  return platform::Error(fmt::format("выгрузка повреждена: {}: {}", where, what));
}

// A whole number of `j` from `min` to `max`.
std::optional<std::int64_t> wholeIn(const ExportJson& j, std::int64_t min, std::int64_t max) {
  if (!j.is_number_integer()) return std::nullopt;
  const std::int64_t v =
      j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(max)
          ? max + 1
          : j.get<std::int64_t>();
  if (v < min || v > max) return std::nullopt;
  return v;
}

// Takes either letter case and no separators. The empty text is valid and gives no bytes, which is
// how a value of length 0 is read.
std::optional<Bytes> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(hex.size() / 2);
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "4f" gives 4 << 4 | 15 = 79.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::optional<Bytes> fromBase64(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else {
        if (pad > 0) return std::nullopt;
        v[k] = value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    const std::uint32_t n = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

// Writes the low `size` bytes, lowest first, and silently drops the rest, so the value must have
// been range-checked before. 1012 (0x03F4) in two bytes is F4 03.
Bytes littleEndian(std::uint64_t v, std::size_t size) {
  Bytes out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// The wire form of one value (tag, length, data).
Bytes wire(std::uint16_t tag, const Bytes& data) {
  // The length field has two bytes, so the caller has to refuse data over 65535 bytes first. A
  // four-byte value of tag 1012 starts with F4 03 04 00.
  Bytes out = littleEndian(tag, 2);
  const Bytes len = littleEndian(data.size(), 2);
  out.insert(out.end(), len.begin(), len.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The data of one node of a report's tree as the first form of the export wrote it.
platform::Result<Bytes> dataOf(const ExportJson& node, const std::string& where, int depth) {
  if (!node.is_object()) return std::unexpected(damaged(where, "значение не объект"));
  const auto type = node.find("TagType");
  const auto value = node.find("Value");
  if (type == node.end() || !type->is_string() || value == node.end()) {
    return std::unexpected(damaged(where, "нет TagType или Value"));
  }
  const std::string t = type->get<std::string>();
  const auto number = [&](std::int64_t max, std::size_t size) -> platform::Result<Bytes> {
    auto v = wholeIn(*value, 0, max);
    if (!v) return std::unexpected(damaged(where, fmt::format("значение {} вне диапазона", t)));
    return littleEndian(static_cast<std::uint64_t>(*v), size);
  };
  if (t == "byte") return number(0xFF, 1);
  if (t == "uint16") return number(0xFFFF, 2);
  if (t == "uint32") return number(0xFFFFFFFFLL, 4);
  if (t == "string") {
    if (!value->is_string()) return std::unexpected(damaged(where, "текст не строка"));
    return platform::EncodeCP866(value->get<std::string>());
  }
  if (t == "unixtime") {
    const auto at =
        value->is_string() ? platform::ParseTime(value->get<std::string>()) : std::nullopt;
    if (!at) return std::unexpected(damaged(where, "время не в виде 2024-03-12T10:15:00Z"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(at->time_since_epoch()).count();
    if (seconds < 0 || seconds > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(damaged(where, "время вне диапазона"));
    }
    return littleEndian(static_cast<std::uint64_t>(seconds), 4);
  }
  if (t == "byte[]") {
    auto b = value->is_string() ? fromBase64(value->get<std::string>()) : std::nullopt;
    if (!b) return std::unexpected(damaged(where, "байты не в base64"));
    return std::move(*b);
  }
  if (t == "unknown") {
    auto b = value->is_string() ? fromHex(value->get<std::string>()) : std::nullopt;
    if (!b) return std::unexpected(damaged(where, "байты не в hex"));
    return std::move(*b);
  }
  if (t == "stlv") {
    if (!value->is_array()) return std::unexpected(damaged(where, "вложенные значения не список"));
    if (depth >= kMaxTreeDepth) return std::unexpected(damaged(where, "слишком глубоко"));
    Bytes out;
    for (std::size_t i = 0; i < value->size(); ++i) {
      const ExportJson& child = (*value)[i];
      const std::string at = fmt::format("{}/{}", where, i + 1);
      const auto tag = child.is_object() && child.contains("TagID")
                           ? wholeIn(child["TagID"], 1, 0xFFFF)
                           : std::nullopt;
      if (!tag) return std::unexpected(damaged(at, "нет номера тега"));
      auto data = dataOf(child, at, depth + 1);
      if (!data) return std::unexpected(data.error());
      if (data->size() > 0xFFFF) return std::unexpected(damaged(at, "значение длиннее 65535"));
      const Bytes w = wire(static_cast<std::uint16_t>(*tag), *data);
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  }
  return std::unexpected(damaged(where, fmt::format("тип {} не читается", t)));
}

// A report of the first form: the tree's values, then each reason as a 1101 value (document 1
// has no place for them).
platform::Result<fiscal_store::ArchiveDocument> fromTree(const ExportJson& report,
                                                         const std::string& where) {
  const auto document = report.find("document");
  if (document == report.end() || !document->is_object() || !document->contains("Value") ||
      !(*document)["Value"].is_array()) {
    return std::unexpected(damaged(where, "нет дерева отчёта"));
  }
  fiscal_store::ArchiveDocument arch;
  arch.DocType = 1;
  const ExportJson& values = (*document)["Value"];
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string at = fmt::format("{}: значение {}", where, i + 1);
    const ExportJson& node = values[i];
    const auto tag = node.is_object() && node.contains("TagID") ? wholeIn(node["TagID"], 1, 0xFFFF)
                                                                : std::nullopt;
    if (!tag) return std::unexpected(damaged(at, "нет номера тега"));
    auto data = dataOf(node, at, 1);
    if (!data) return std::unexpected(data.error());
    if (data->size() > 0xFFFF) return std::unexpected(damaged(at, "значение длиннее 65535"));
    // Reading the size beside std::move is sound: std::move only casts, and the bytes leave `data`
    // later, when the new element is built, after all the arguments have been evaluated.
    arch.Tlvs.emplace_back(static_cast<std::uint16_t>(*tag),
                           static_cast<std::uint16_t>(data->size()), std::move(*data));
  }
  // The list may be absent. When present, its codes follow the tree's values in their own order:
  // [3, 5] adds two 1101 values of one byte each.
  if (const auto reasons = report.find("reasons"); reasons != report.end()) {
    if (!reasons->is_array()) return std::unexpected(damaged(where, "причины не список"));
    for (const auto& r : *reasons) {
      const auto code = wholeIn(r, 0, 0xFF);
      if (!code) return std::unexpected(damaged(where, "код причины не байт"));
      arch.Tlvs.emplace_back(kReasonCodeTag, 1, Bytes{static_cast<std::uint8_t>(*code)});
    }
  }
  return arch;
}

// A report of version 2: its values as the drive sent them.
platform::Result<fiscal_store::ArchiveDocument> fromValues(const ExportJson& report,
                                                           const std::string& where) {
  const auto tlvs = report.find("tlvs");
  if (tlvs == report.end() || !tlvs->is_array()) {
    return std::unexpected(damaged(where, "нет значений отчёта (tlvs)"));
  }
  fiscal_store::ArchiveDocument arch;
  arch.DocType = 1;
  if (const auto marked = report.find("marked_type"); marked != report.end()) {
    const auto type = wholeIn(*marked, 0, 0xFFFF);
    if (!type) return std::unexpected(damaged(where, "marked_type не число 0..65535"));
    arch.MarkedType = static_cast<std::uint16_t>(*type);
  }
  for (std::size_t i = 0; i < tlvs->size(); ++i) {
    const std::string at = fmt::format("{}: значение {}", where, i + 1);
    const ExportJson& v = (*tlvs)[i];
    const auto tag =
        v.is_object() && v.contains("tag") ? wholeIn(v["tag"], 0, 0xFFFF) : std::nullopt;
    if (!tag) return std::unexpected(damaged(at, "нет номера тега"));
    auto data = v.contains("hex") && v["hex"].is_string() ? fromHex(v["hex"].get<std::string>())
                                                          : std::nullopt;
    if (!data || data->size() > 0xFFFF) return std::unexpected(damaged(at, "байты не в hex"));
    arch.Tlvs.emplace_back(static_cast<std::uint16_t>(*tag),
                           static_cast<std::uint16_t>(data->size()), std::move(*data));
  }
  return arch;
}

}  // namespace

platform::Result<Export> DecodeExport(std::string_view text) {
  if (auto deep = platform::JsonTooDeep(text)) return platform::Fail(kNotOne + ": " + *deep);
  const ExportJson doc = ExportJson::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return platform::Fail(kNotOne);
  Export out;
  if (const auto marker = doc.find("export"); marker != doc.end()) {
    if (!marker->is_string() || marker->get<std::string>() != kExportMarker) {
      return platform::Fail(kNotOne);
    }
  }
  if (const auto version = doc.find("version"); version != doc.end()) {
    const auto v = wholeIn(*version, 1, std::numeric_limits<int>::max());
    if (!v || *v > kExportVersion) {
      return platform::Fail(fmt::format("выгрузка версии {}: читаются версии 1 и {}",
                                        version->dump(), kExportVersion));
    }
    out.version = static_cast<int>(*v);
  }
  const auto fn = doc.find("fn"), serial = doc.find("serial"), reports = doc.find("reports");
  if (fn == doc.end() || !fn->is_string() || serial == doc.end() || !serial->is_string() ||
      reports == doc.end() || !reports->is_array()) {
    return platform::Fail(kNotOne);
  }
  out.fn = fn->get<std::string>();
  out.serial = serial->get<std::string>();
  // The drive's number goes into the tables as it stands (field 10): only what a drive gives,
  // its factory number of digits.
  if (out.fn.empty() || out.fn.size() > kMaxFNNumber ||
      out.fn.find_first_not_of("0123456789") != std::string::npos) {
    return platform::Fail(fmt::format("выгрузка повреждена: номер ФН [{}] не число до {} цифр",
                                      detail::shown(out.fn.substr(0, 40)), kMaxFNNumber));
  }
  for (std::size_t i = 0; i < reports->size(); ++i) {
    const ExportJson& r = (*reports)[i];
    const auto number =
        r.is_object() && r.contains("number") ? wholeIn(r["number"], 1, 255) : std::nullopt;
    if (!number) {
      return platform::Fail(
          fmt::format("выгрузка повреждена: отчёт {} в списке: нет номера 1..255", i + 1));
    }
    const std::string where = fmt::format("отчёт {}", *number);
    for (const auto& seen : out.reports) {
      if (seen.number == *number) return std::unexpected(damaged(where, "указан дважды"));
    }
    auto arch = out.version >= 2 ? fromValues(r, where) : fromTree(r, where);
    if (!arch) return std::unexpected(arch.error());
    out.reports.push_back({static_cast<int>(*number), std::move(*arch)});
  }
  if (out.reports.empty()) return platform::Fail(kNotOne + ": в ней нет отчётов");
  return out;
}

platform::Result<Export> ReadExport(const std::string& path) {
  auto text = ReadPlainFile(path, kMaxExportSize, kNotOne);
  if (!text) return std::unexpected(text.error());
  return DecodeExport(*text);
}

}  // namespace utils::restore_registration
