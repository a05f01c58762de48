// Printing a tag tree: one line per printed tag, a title and its value separated by a tab (or
// by ": "), containers expanded child by child in the order of their child list, "##BIG##"
// in front of a line for large print. The dictionary entry of each node decides what prints
// and how (Title, Format, NoFormat, Suppress, Combine, NoTab, Big, the child list's noprint,
// the built-in functions and the scripts).
//
// A tag prints at most once per tree: the first Render marks it Rendered, whichever path
// reaches it first, and a later call gives an empty text.

#include <string>
#include <string_view>
#include <variant>

#include "fn/tags/tags.h"
#include "platform/printf.h"
#include "platform/trim.h"

namespace fn::tags {
namespace {

using platform::PrintfArg;
using platform::Sprintf;

// The argument a dictionary format receives for a typed value: numbers as numbers, texts and
// byte lists as they are, the fixed-point types and times by their text forms.
PrintfArg formatArg(const TagValue& value) {
  return std::visit(
      [&value](const auto& v) -> PrintfArg {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::uint8_t> || std::is_same_v<V, std::uint16_t> ||
                      std::is_same_v<V, std::uint32_t> || std::is_same_v<V, std::string> ||
                      std::is_same_v<V, std::vector<std::uint8_t>> ||
                      std::is_same_v<V, platform::Error>) {
          return PrintfArg(v);
        } else if constexpr (std::is_same_v<V, kxtypes::fixed::Money> ||
                             std::is_same_v<V, kxtypes::fixed::Quantity> ||
                             std::is_same_v<V, kxtypes::fixed::DiscountMarkupRate>) {
          return PrintfArg(v.String());
        } else {
          return PrintfArg(ValueText(value));
        }
      },
      value);
}

}  // namespace

std::string Render(const TagPtr& tag) {
  if (!tag) return "Tag is <nil>";
  return tag->Render();
}

std::string Tag::Render() {
  if (Rendered) return "";
  Rendered = true;
  if (noPrint) return "";
  if (std::holds_alternative<std::monostate>(Value)) {
    return Sprintf("Value in tag %d is empty", {int{TagID}});
  }
  if (Suppress && IsEmpty()) return "";
  const ScriptSession session;

  std::string line;
  bool titled = false;
  if (!Title.empty()) {
    if (auto fn = titleFormatFunc.find(TagID); fn != titleFormatFunc.end()) {
      line = Sprintf(Title, {fn->second(*this)});
    } else if (!TitleAnkFile.empty()) {
      line = Sprintf(Title, {TitleAnk()});
    } else {
      line = Title;
    }
    titled = true;
  }
  if (NoFormat) return line;

  PrintfArg value = [this]() -> PrintfArg {
    if (auto fn = formatFunc.find(TagID); fn != formatFunc.end()) return fn->second(*this);
    if (!AnkFile.empty()) return Ank();
    if (TagType == "stlv") return formatSTLV();
    return formatArg(Value);
  }();
  if (titled) line += (NoTab || Combine != 0) ? ": " : "\t";
  line += platform::TrimSpace(Sprintf(Format, {std::move(value)}));

  if (Combine != 0) {
    if (auto parent = Parent.lock()) {
      if (auto sibling = parent->FindFirst(Combine)) {
        sibling->NoTab = true;
        sibling->Combine = 0;
        const std::string text = sibling->Render();
        if (!text.empty()) line += "\t" + text;
        sibling->noPrint = true;
      }
    }
  }
  if (Big) line.insert(0, "##BIG##");
  return line;
}

std::string Tag::formatSTLV() {
  if (TagType != "stlv") return "";
  std::string out;
  if (Title.empty() && !Name.empty()) out = Name + "\n";
  for (const tagDoc& entry : TagIDs) {
    for (const TagPtr& child : FindList(entry.TagID)) {
      if (entry.NoPrint) {
        child->noPrint = true;
        continue;
      }
      const std::string text(platform::TrimSpace(child->Render()));
      if (!text.empty()) out += text + "\n";
    }
  }
  for (const TagPtr& child : Children()) {
    const std::string text(platform::TrimSpace(tags::Render(child)));
    if (!text.empty()) out += "*" + text + "\n";
  }
  if (DumpDocs() && TagID <= 999) out += "\nDUMP:\n" + Dump();
  return out;
}

bool Tag::IsEmpty() const {
  if (TagType == "byte" || TagType == "uint16" || TagType == "uint32") {
    return std::visit(
        [](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_integral_v<V>) {
            return v == 0;
          } else {
            return false;
          }
        },
        Value);
  }
  if (TagType == "money") {
    const auto* m = std::get_if<kxtypes::fixed::Money>(&Value);
    return m != nullptr && m->Int64() == 0;
  }
  if (TagType == "rate") {
    const auto* r = std::get_if<kxtypes::fixed::DiscountMarkupRate>(&Value);
    return r != nullptr && r->Decimal().IsZero();
  }
  if (TagType == "qty") {
    const auto* q = std::get_if<kxtypes::fixed::Quantity>(&Value);
    return q != nullptr && q->IsZero();
  }
  if (TagType == "string") {
    const auto* s = std::get_if<std::string>(&Value);
    return s != nullptr && s->empty();
  }
  if (TagType == "byte[]") {
    const auto* b = std::get_if<std::vector<std::uint8_t>>(&Value);
    if (b == nullptr) return false;
    if (b->empty()) return true;
    return TagID == 1162 && b->size() >= 2 && (*b)[0] == 0 && (*b)[1] == 0;
  }
  if (TagType == "unixtime") {
    const auto* t = std::get_if<TimePoint>(&Value);
    return t != nullptr &&
           std::chrono::floor<std::chrono::seconds>(t->time_since_epoch()).count() == 0;
  }
  if (TagType == "stlv") {
    for (const TagPtr& child : Children()) {
      if (child && !child->IsEmpty()) return false;
    }
    return true;
  }
  return false;
}

std::string bitMask(std::uint64_t b, std::string_view delim, std::span<const std::string> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size() && i < 64; ++i) {
    if ((b >> i & 1U) != 0) {
      out += values[i];
      out += delim;
    }
  }
  out = std::string(platform::TrimSpace(out));
  out.erase(out.find_last_not_of(',') + 1);
  return out;
}

std::string byteBitMask(std::uint8_t value, std::string_view delimiter,
                        std::span<const std::string> values) {
  return bitMask(value, delimiter, values);
}

std::string uint32BitMask(std::uint32_t value, std::string_view delimiter,
                          std::span<const std::string> values) {
  return bitMask(value, delimiter, values);
}

}  // namespace fn::tags
