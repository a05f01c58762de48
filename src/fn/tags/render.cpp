// Printing a tag tree: one line per printed tag, a title and its value separated by a tab (or
// by ": "), containers expanded child by child in the order of their child list, "##BIG##"
// in front of a line for large print. The dictionary entry of each node decides what prints
// and how (Title, Format, NoFormat, Suppress, Combine, NoTab, Big, the child list's noprint,
// the built-in functions and the scripts).
//
// A tag prints at most once per render pass: the first Render marks it rendered, whichever
// path reaches it first, and a later call in the same pass gives an empty text. The marks
// live in the pass (RenderMarks), never in the tree: printing a tree leaves it as it was.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

namespace detail {

// The marks of one render pass, by node.
class RenderMarks {
 public:
  static constexpr std::uint8_t kRendered = 1;  // printed, or its turn is gone
  static constexpr std::uint8_t kNoPrint = 2;   // prints nothing by itself
  static constexpr std::uint8_t kJoined = 4;    // printed in a sibling's line: ": ", no combine

  std::uint8_t Get(const Tag& t) const {
    const auto it = marks_.find(&t);
    return it == marks_.end() ? 0 : it->second;
  }
  bool Has(const Tag& t, std::uint8_t mark) const { return (Get(t) & mark) != 0; }
  void Set(const Tag& t, std::uint8_t marks) { marks_[&t] |= marks; }
  void Forget(const Tag& t) { marks_.erase(&t); }

 private:
  std::unordered_map<const Tag*, std::uint8_t> marks_;
};

}  // namespace detail

namespace {

using detail::RenderMarks;

// The marks of the pass open on this thread, if any.
RenderMarks*& openMarks() {
  thread_local RenderMarks* marks = nullptr;
  return marks;
}

std::string lines(RenderMarks& m, Tag& t);

// The text of `t` in the pass of `m`: see Tag::Render.
std::string render(RenderMarks& m, Tag& t) {
  if (m.Has(t, RenderMarks::kRendered)) return "";
  m.Set(t, RenderMarks::kRendered);
  if (m.Has(t, RenderMarks::kNoPrint)) return "";
  if (std::holds_alternative<std::monostate>(t.Value)) {
    return Sprintf("Value in tag %d is empty", {int{t.TagID()}});
  }
  const TagEntry& e = t.Entry();
  if (e.Suppress && t.IsEmpty()) return "";
  const ScriptSession session;

  std::string line;
  bool titled = false;
  if (!e.Title.empty()) {
    if (auto fn = titleFormatFunc.find(t.TagID()); fn != titleFormatFunc.end()) {
      line = Sprintf(e.Title, {fn->second(t)});
    } else if (!e.TitleAnkFile.empty()) {
      line = Sprintf(e.Title, {t.TitleAnk()});
    } else {
      line = e.Title;
    }
    titled = true;
  }
  if (e.NoFormat) return line;

  PrintfArg value = [&]() -> PrintfArg {
    if (auto fn = formatFunc.find(t.TagID()); fn != formatFunc.end()) return fn->second(t);
    if (!e.AnkFile.empty()) return t.Ank();
    if (t.Type() == tags::Type::STLV) return lines(m, t);
    return formatArg(t.Value);
  }();
  // A tag joined to a sibling's line takes ": " and joins nothing itself.
  const auto combine = [&]() -> tags::TagID {
    return m.Has(t, RenderMarks::kJoined) ? tags::TagID() : e.Combine;
  };
  const bool noTab = e.NoTab || m.Has(t, RenderMarks::kJoined);
  if (titled) line += (noTab || combine() != 0) ? ": " : "\t";
  line += platform::TrimSpace(Sprintf(e.Format, {std::move(value)}));

  if (const tags::TagID id = combine(); id != 0) {
    if (auto parent = t.Parent.lock()) {
      if (auto sibling = parent->FindFirst(id)) {
        m.Set(*sibling, RenderMarks::kJoined);
        const std::string text = render(m, *sibling);
        if (!text.empty()) line += "\t" + text;
        m.Set(*sibling, RenderMarks::kNoPrint);
      }
    }
  }
  if (e.Big) line.insert(0, "##BIG##");
  return line;
}

// The lines of the children of `t` in the pass of `m`: see Tag::formatSTLV.
std::string lines(RenderMarks& m, Tag& t) {
  if (t.Type() != tags::Type::STLV) return "";
  const TagEntry& e = t.Entry();
  std::string out;
  if (e.Title.empty() && !e.Name.empty()) out = e.Name + "\n";
  for (const tagDoc& entry : e.TagIDs) {
    for (const TagPtr& child : t.FindList(entry.TagID)) {
      if (entry.NoPrint) {
        m.Set(*child, RenderMarks::kNoPrint);
        continue;
      }
      const std::string text(platform::TrimSpace(render(m, *child)));
      if (!text.empty()) out += text + "\n";
    }
  }
  for (const TagPtr& child : t.Children()) {
    const std::string text(platform::TrimSpace(tags::Render(child)));
    if (!text.empty()) out += "*" + text + "\n";
  }
  if (DumpDocs() && t.TagID() <= 999) out += "\nDUMP:\n" + t.Dump();
  return out;
}

}  // namespace

RenderPass::RenderPass() {
  if (openMarks() != nullptr) return;
  own_ = std::make_unique<RenderMarks>();
  openMarks() = own_.get();
}

RenderPass::~RenderPass() {
  if (own_) openMarks() = nullptr;
}

bool RenderPass::Rendered(const Tag& tag) const {
  return openMarks()->Has(tag, RenderMarks::kRendered);
}
bool RenderPass::NoPrint(const Tag& tag) const {
  return openMarks()->Has(tag, RenderMarks::kNoPrint);
}
bool RenderPass::Joined(const Tag& tag) const {
  return openMarks()->Has(tag, RenderMarks::kJoined);
}

std::string Render(const TagPtr& tag) {
  if (!tag) return "Tag is <nil>";
  return tag->Render();
}

std::string Tag::Render() {
  const RenderPass pass;
  return render(*openMarks(), *this);
}

std::string Tag::formatSTLV() {
  const RenderPass pass;
  return lines(*openMarks(), *this);
}

std::string detail::RenderAsCopy(Tag& tag) {
  const RenderPass pass;
  RenderMarks& m = *openMarks();
  // A copy starts with the marks of its original and takes its own, which go with it; its
  // children are the original's and keep what they take.
  const TagPtr copy = std::make_shared<Tag>(tag);
  m.Set(*copy, m.Get(tag));
  std::string text = render(m, *copy);
  m.Forget(*copy);
  return text;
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
