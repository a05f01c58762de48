// The diagnostic forms of tags: the plain record written as JSON into the log (OutTag), the
// indented listing of a tree with its values (Dump), and the table of a dictionary entry with
// its child list (Description).
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "fn/tags/tags.h"
#include "fn/tags/type_ops.h"
#include "platform/json_decode.h"
#include "platform/mapping.h"
#include "platform/printf.h"

namespace fn::tags {
namespace {

using platform::Sprintf;

// Child lists are expanded down to this indentation. The shipped dictionary nests a few levels;
// a dictionary naming a container inside itself would otherwise never end.
constexpr int kMaxDescriptionLevel = 64;

// Standard Base64 of RFC 4648, padded with "=" (the platform has no Base64 of its own).
std::string base64(const std::vector<std::uint8_t>& data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                            std::uint32_t{data[i + 2]};
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{data[i]} << 16;
    if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A JSON string; invalid UTF-8 becomes U+FFFD. The HTML escapes are applied to the whole text
// at the end.
void appendString(std::string& out, const std::string& s) { out += platform::EncodeJSON(s); }

// A floating-point number as Go's encoder writes it: the shortest digits that read back, in
// plain notation, in exponent notation below 1e-6 and from 1e21 on (one exponent digit where
// one suffices: 1e-7, 1e+21). Infinities and NaN have no JSON form.
platform::Status appendFloat(std::string& out, double v) {
  if (!std::isfinite(v)) {
    return platform::Fail(std::string("json: unsupported value: ") + (std::isnan(v) ? "NaN"
                                                                      : v > 0       ? "+Inf"
                                                                                    : "-Inf"));
  }
  const double abs = std::fabs(v);
  const bool exponent = abs != 0 && (abs < 1e-6 || abs >= 1e21);
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, v,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (exponent) {
    const std::size_t n = text.size();
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
      text.erase(n - 2, 1);
    }
  }
  out += text;
  return {};
}

platform::Status appendOutTag(std::string& out, const OutTag& t);

platform::Status appendValue(std::string& out, const OutTagValue& value) {
  return std::visit(
      [&out](const auto& v) -> platform::Status {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                             std::is_same_v<T, std::uint32_t>) {
          out += std::to_string(std::uint32_t{v});
        } else if constexpr (std::is_same_v<T, TimePoint>) {
          appendString(out, platform::JsonValue<TimePoint>::To(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
          appendString(out, v);
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          out += '"';
          out += base64(v);
          out += '"';
        } else if constexpr (std::is_same_v<T, kxtypes::fixed::Money>) {
          out += std::to_string(v.Uint64());
        } else if constexpr (std::is_same_v<T, kxtypes::fixed::OldStyleQty>) {
          out += std::to_string(v.Int64());
        } else if constexpr (std::is_same_v<T, double>) {
          return appendFloat(out, v);
        } else if constexpr (std::is_same_v<T, kxtypes::fixed::DiscountMarkupRate>) {
          out += std::to_string(v.Int16());
        } else if constexpr (std::is_same_v<T, std::vector<OutTag>>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            if (auto st = appendOutTag(out, v[i]); !st) return st;
          }
          out += ']';
        } else {
          static_assert(std::is_same_v<T, platform::Error>);
          // An error value has no exported fields for the encoder to write.
          out += "{}";
        }
        return {};
      },
      value);
}

platform::Status appendOutTag(std::string& out, const OutTag& t) {
  out += "{\"TagID\":";
  out += std::to_string(t.TagID.value);
  out += ",\"TagType\":";
  appendString(out, t.TagType);
  out += ",\"Value\":";
  if (auto st = appendValue(out, t.Value); !st) return st;
  out += '}';
  return {};
}

}  // namespace

// The value in Go's default form, as "%v" prints it.
std::string ValueText(const TagValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "<nil>";
        } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                             std::is_same_v<T, std::uint32_t>) {
          return std::to_string(std::uint32_t{v});
        } else if constexpr (std::is_same_v<T, TimePoint>) {
          return platform::JsonValue<TimePoint>::Print(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          return platform::PlainV(v);
        } else if constexpr (std::is_same_v<T, platform::Error>) {
          return v.Message();
        } else if constexpr (std::is_same_v<T, TagList>) {
          // Only a container holds children, and its children are listed instead.
          return "";
        } else {
          return v.String();
        }
      },
      value);
}

platform::Result<std::string> OutTagJSON(const OutTag& t) {
  std::string out;
  if (auto st = appendOutTag(out, t); !st) return std::unexpected(std::move(st.error()));
  return platform::EscapeJSONForHTML(out);
}

OutTag Tag::OutTag() const {
  const TagEntry& e = Entry();
  tags::OutTag out{.TagID = e.TagID, .TagType = e.TagType, .Name = e.Name, .Value = {}};
  detail::Ops(e.Type).out(*this, out);
  return out;
}

std::string Tag::Dump() const { return dump(0); }

std::string Tag::dump(int level) const {
  const std::string indent(static_cast<std::size_t>(std::max(level, 0)), ' ');
  std::string out = Sprintf("%s%04d: %s\n", {indent, int{TagID()}, Name()});
  if (Type() == tags::Type::STLV) {
    for (const auto& child : Children()) {
      if (child) out += child->dump(level + 2);
    }
  } else {
    out += Sprintf("%s[%s]\n", {indent, ValueText(Value)});
  }
  return out;
}

std::string TagEntry::Description() const {
  return description(true, 0, TagID, false, false, false, 0);
}

std::string TagEntry::description(bool first, int req, tags::TagID tagID, bool repeat, bool noprint,
                                  bool nostore, int level) const {
  std::string out;
  if (first) {
    out +=
        "Наименование реквизита                       | Тэг  | Формат | Фикс. |  Длина  | Обяз  "
        "| Прим |  Ист.  | Повт \n";
    out +=
        "---------------------------------------------+------+--------+-------+---------+-------"
        "+------+--------+------\n";
  }
  const std::string name = std::string(static_cast<std::size_t>(std::max(level, 0)), ' ') + Name;
  const std::string marker = Name.empty() ? "*" : " ";
  std::string required;
  if (req >= 1) required = Sprintf("%d%s", {req, req == 1 || req == 3 ? "*" : " "});
  std::string presence;
  if (!noprint) presence += "П";
  if (!nostore) presence += "Э";
  out += Sprintf("%-45.45s|%1s%4d%1s|%-8.8s| %-5s | %7d |   %2s  |  %-2.2s  | %-6.6s | %-5s\n",
                 {name, marker, int{tagID}, marker, TagType, Fix ? "ДА" : "", Length, required,
                  presence, Source.String(), repeat ? "ДА" : ""});
  if (Type == tags::Type::STLV && level < kMaxDescriptionLevel) {
    for (const tagDoc& child : TagIDs) {
      out += Lookup(child.TagID)
                 .description(false, child.Required, child.TagID, child.Repeat, child.NoPrint,
                              child.NoStore, level + 2);
    }
  }
  return out;
}

}  // namespace fn::tags
