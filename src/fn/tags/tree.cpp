// Building tag trees: from values, from raw TLVs, from archived documents; appending and
// finding children; error tags.
#include <string>
#include <utility>

#include "fiscal_store/archive.h"
#include "fn/tags/tags.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/json_decode.h"
#include "platform/local_time.h"
#include "platform/log.h"
#include "platform/printf.h"
#include "re2/re2.h"

namespace fn::tags {
namespace {

namespace log = platform::log;
using platform::Sprintf;

// Containers nest a few levels deep in every document the dictionary describes. Data that
// nests deeper is refused rather than followed, so that no input can exhaust the stack.
constexpr int kMaxNesting = 32;

// Go's name of a kind of value, as "%T" prints it.
template <class T>
std::string_view goName() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return "uint8";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "uint16";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "uint32";
  else if constexpr (std::is_same_v<T, int>)
    return "int";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return "[]uint8";
  else if constexpr (std::is_same_v<T, TimePoint> || std::is_same_v<T, LocalTime>)
    return "time.Time";
  else if constexpr (std::is_same_v<T, kxtypes::fixed::Money>)
    return "kxtypes.Money";
  else if constexpr (std::is_same_v<T, kxtypes::fixed::Quantity>)
    return "kxtypes.Quantity";
  else if constexpr (std::is_same_v<T, kxtypes::fixed::DiscountMarkupRate>)
    return "kxtypes.DiscountMarkupRate";
  else if constexpr (std::is_same_v<T, TagPtr>)
    return "*tags.Tag";
  else if constexpr (std::is_same_v<T, TagList>)
    return "tags.TagList";
  else if constexpr (std::is_same_v<T, platform::Error>)
    return "error";
  else
    return "<nil>";
}

template <class V>
std::string kindNameOf(const V& v) {
  return std::visit([](const auto& x) { return std::string(goName<std::decay_t<decltype(x)>>()); },
                    v);
}

std::string kindName(const TagArg& v) { return kindNameOf(v); }

platform::Error errorf(std::string_view format, std::vector<platform::PrintfArg> args) {
  return platform::Error(Sprintf(format, std::move(args)));
}

// The calendar fields of `t` to the minute, as a UTC time.
template <class Clock>
TimePoint toMinute(std::chrono::time_point<Clock, TimePoint::duration> t) {
  return TimePoint(std::chrono::floor<std::chrono::minutes>(t).time_since_epoch());
}

// The value of a scalar tag of type `type` from `v`, or the error for a wrong kind.
platform::Result<TagValue> scalarValue(const Tag& t, const TagArg& v, bool checkRegExp) {
  const std::string& type = t.TagType;
  const auto wrong = [&](std::string_view expected) {
    return std::unexpected(errorf(expected, {kindName(v)}));
  };
  if (type == "byte") {
    if (auto* b = std::get_if<std::uint8_t>(&v)) return TagValue(*b);
    if (auto* b = std::get_if<bool>(&v)) return TagValue(static_cast<std::uint8_t>(*b ? 1 : 0));
    return std::unexpected(errorf("Tag %d. Expect byte, got %s", {int{t.TagID}, kindName(v)}));
  }
  if (type == "uint16") {
    if (auto* n = std::get_if<std::uint16_t>(&v)) return TagValue(*n);
    return wrong("Expect uint16, got %s");
  }
  if (type == "uint32") {
    if (auto* n = std::get_if<std::uint32_t>(&v)) return TagValue(*n);
    return wrong("Expect uint32, got %s");
  }
  if (type == "string") {
    auto* s = std::get_if<std::string>(&v);
    if (!s) return wrong("Expect string, got %s");
    if (checkRegExp && !t.RegExp.empty()) {
      RE2 re(t.RegExp, RE2::Quiet);
      if (!re.ok()) {
        return std::unexpected(errorf("Regexp <<%s>> match error: %+v", {t.RegExp, re.error()}));
      }
      // Go's MatchString looks for the pattern anywhere in the text.
      if (!RE2::PartialMatch(*s, re)) {
        return std::unexpected(errorf("Regexp <<%s>> not match to string <<%q>>", {t.RegExp, *s}));
      }
    }
    return TagValue(*s);
  }
  if (type == "byte[]") {
    if (auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) return TagValue(*b);
    return wrong("Expect []uint8, got %s");
  }
  if (type == "unixtime") {
    if (auto* tp = std::get_if<TimePoint>(&v)) return TagValue(toMinute(*tp));
    if (auto* lt = std::get_if<LocalTime>(&v)) return TagValue(toMinute(*lt));
    return wrong("Expect time.Time, got %s");
  }
  if (type == "money") {
    if (auto* m = std::get_if<kxtypes::fixed::Money>(&v)) return TagValue(*m);
    return wrong("Expect kxtypes.Money, got %s");
  }
  if (type == "qty") {
    if (auto* q = std::get_if<kxtypes::fixed::Quantity>(&v)) return TagValue(*q);
    return wrong("Expect kctypes.Quantity, got %s");
  }
  if (type == "rate") {
    if (auto* r = std::get_if<kxtypes::fixed::DiscountMarkupRate>(&v)) return TagValue(*r);
    return wrong("Expect kxtypes.DiscountMarkupRate, got %s");
  }
  return std::unexpected(errorf("Tag %d has unknown type %s", {int{t.TagID}, type}));
}

TagPtr newTagFromGeneric(const fiscal_store::TLVGeneric& tlv, int depth);

// The children of a container TLV, read from its data in order.
platform::Result<std::vector<TagArg>> nestedTags(std::span<const std::uint8_t> data, int depth) {
  if (depth >= kMaxNesting) {
    return platform::Fail(Sprintf("Nesting deeper than %d levels", {kMaxNesting}));
  }
  std::vector<TagArg> children;
  while (!data.empty()) {
    auto id = readUint16(data);
    if (!id) return std::unexpected(errorf("TagID read error: %v", {id.error()}));
    auto length = readUint16(data);
    if (!length) return std::unexpected(errorf("Tag length read error: %v", {length.error()}));
    std::vector<std::uint8_t> bytes;
    if (*length > 0) {
      if (data.empty()) {
        return std::unexpected(errorf("Tag data read error: %+v", {platform::Error("EOF")}));
      }
      const std::size_t got = std::min<std::size_t>(*length, data.size());
      if (got < *length) {
        return std::unexpected(
            errorf("Error read tag data. Except %d byte(s), got %d byte(s)", {int{*length}, got}));
      }
      bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got));
      data = data.subspan(got);
    }
    TagPtr child =
        newTagFromGeneric(fiscal_store::TLVGeneric(*id, *length, std::move(bytes)), depth + 1);
    if (auto err = child->IsError()) {
      return std::unexpected(errorf("Nested error (tag %d): %+v", {int{*id}, *err}));
    }
    children.emplace_back(std::move(child));
  }
  return children;
}

platform::Result<TagValue> decodeScalar(const Tag& entry, const fiscal_store::TLVGeneric& tlv) {
  const std::string& type = entry.TagType;
  const std::span<const std::uint8_t> data(tlv.Data);
  const int id = tlv.Tag;
  const auto lengthError = [&](std::string_view name, int expect) {
    return std::unexpected(errorf("Tag %d (%s) length error. Expect %d, got %d",
                                  {id, std::string(name), expect, data.size()}));
  };
  if (type == "byte") {
    if (data.size() != 1) return lengthError("byte", 1);
    return TagValue(data[0]);
  }
  if (type == "uint16") {
    if (data.size() != 2) return lengthError("uint16", 2);
    return TagValue(platform::LoadLE<std::uint16_t>(data));
  }
  if (type == "uint32") {
    if (data.size() != 4) return lengthError("uint32", 4);
    return TagValue(platform::LoadLE<std::uint32_t>(data));
  }
  if (type == "unixtime") {
    if (data.size() != 4) return lengthError("unixtime", 4);
    // Unsigned seconds: the drive's dates reach 2106, beyond any 32-bit time_t.
    const auto secs = std::chrono::seconds(std::int64_t{platform::LoadLE<std::uint32_t>(data)});
    return TagValue(TimePoint(std::chrono::duration_cast<TimePoint::duration>(secs)));
  }
  if (type == "string") return TagValue(platform::DecodeCP866(data));
  if (type == "byte[]") return TagValue(std::vector<std::uint8_t>(data.begin(), data.end()));
  if (type == "money") {
    auto vln = fiscal_store::Tag2VLN(tlv.Tag, data);
    if (!vln) return std::unexpected(vln.error());
    // Kopecks to roubles.
    const platform::Decimal& kopecks = vln->Value;
    return TagValue(kxtypes::fixed::NewMoneyFromDecimal(
        platform::Decimal(kopecks.Mantissa(), kopecks.Exponent() - 2)));
  }
  if (type == "qty") {
    auto fvln = fiscal_store::Tag2FVLN(tlv.Tag, data);
    if (!fvln) return std::unexpected(fvln.error());
    auto q = kxtypes::fixed::NewQuantityFromDecimal(fvln->Value);
    if (!q) return std::unexpected(q.error());
    return TagValue(std::move(*q));
  }
  if (type == "rate") {
    auto fvln = fiscal_store::Tag2FVLN(tlv.Tag, data);
    if (!fvln) return std::unexpected(fvln.error());
    return TagValue(kxtypes::fixed::NewDiscountMarkupRateFromDecimal(fvln->Value));
  }
  return std::unexpected(errorf("Unknown type %s", {type}));
}

TagPtr newTagFromGeneric(const fiscal_store::TLVGeneric& tlv, int depth) {
  const Tag& entry = Lookup(tlv.Tag);
  const auto fail = [&](const platform::Error& err) {
    Tag numbered = entry;
    numbered.TagID = tlv.Tag;
    return ErrorTag(&numbered, err);
  };
  if (entry.TagType == "stlv") {
    auto children = nestedTags(tlv.Data, depth);
    if (!children) return fail(children.error());
    return newTag(tlv.Tag, std::move(*children), /*checkRegExp=*/false);
  }
  auto value = decodeScalar(entry, tlv);
  if (!value) return fail(value.error());
  auto t = std::make_shared<Tag>(entry);
  t->Value = std::move(*value);
  // A "unixtime" keeps its minutes, as every tag built from a time does.
  if (auto* tp = std::get_if<TimePoint>(&t->Value)) *tp = toMinute(*tp);
  return t;
}

const TagList kNoChildren;

}  // namespace

const TagList& Tag::Children() const {
  if (auto* list = std::get_if<TagList>(&Value)) return *list;
  return kNoChildren;
}

std::optional<platform::Error> Tag::IsError() const {
  if (TagType == "error") {
    if (auto* e = std::get_if<platform::Error>(&Value)) return *e;
    return platform::Error();
  }
  if (TagType == "stlv") {
    for (const auto& child : Children()) {
      if (!child) continue;
      if (auto err = child->IsError()) return err;
    }
  }
  return std::nullopt;
}

std::string KindName(const TagValue& v) { return kindNameOf(v); }

TagPtr ErrorTag(const Tag* tag, const platform::Error& err) {
  auto t = std::make_shared<Tag>();
  t->TagType = "error";
  t->Value =
      tag ? errorf("Tag: %d, error: %+v", {int{tag->TagID}, err}) : errorf("ErrorTag: %+v", {err});
  return t;
}

TagPtr Tag::Append(TagPtr aTag) {
  if (TagType != "stlv") return ErrorTag(this, errorf("Expect 'stlv' tag, got '%s'", {TagType}));
  if (!aTag) return weak_from_this().lock();
  if (aTag->TagID != 0 && !findTagInDocList(aTag->TagID, TagIDs)) {
    return ErrorTag(this, errorf("Parent tag %d. Tag %d not found in tag's tags list %v",
                                 {int{TagID}, int{aTag->TagID}, platform::PlainV(TagIDs)}));
  }
  if (!std::holds_alternative<TagList>(Value)) Value = TagList{};
  std::get<TagList>(Value).push_back(aTag);
  aTag->Parent = weak_from_this();
  aTag->Top = Parent.lock() ? Top : weak_from_this();
  return weak_from_this().lock();
}

TagPtr Tag::AppendCommonTags(const ListOfTag& tags) {
  for (const Tag& t : tags) Append(std::make_shared<Tag>(t));
  return weak_from_this().lock();
}

TagList Tag::FindList(tags::TagID id) const {
  TagList out;
  for (const auto& child : Children()) {
    if (child && child->TagID == id) out.push_back(child);
  }
  return out;
}

TagPtr Tag::FindFirst(tags::TagID id) const { return FindTagInSTLV(id, Children()); }

TagPtr FindTagInSTLV(TagID id, const TagList& list) {
  for (const auto& t : list) {
    if (t && t->TagID == id) return t;
  }
  return nullptr;
}

std::optional<tagDoc> findTagInDocList(TagID id, const tagsDocList& list) {
  for (const auto& d : list) {
    if (d.TagID == id) return d;
  }
  return std::nullopt;
}

platform::Result<std::uint16_t> readUint16(std::span<const std::uint8_t>& data) {
  if (data.empty()) return platform::Fail("EOF");
  if (data.size() < 2) {
    const std::size_t got = data.size();
    data = data.subspan(got);
    return platform::Fail(Sprintf("Data read error. Expect 2 bytes, got %d byte(s)", {got}));
  }
  const auto v = platform::LoadLE<std::uint16_t>(data);
  data = data.subspan(2);
  return v;
}

TagPtr newTag(TagID id, std::vector<TagArg> values, bool checkRegExp) {
  auto it = TagsDescription.find(id);
  if (it == TagsDescription.end()) {
    return ErrorTag(nullptr, errorf("Tag %d is unknown", {int{id}}));
  }
  auto t = std::make_shared<Tag>(it->second);
  if (t->TagType == "stlv") {
    t->Value = TagList{};
    for (auto& v : values) {
      auto* child = std::get_if<TagPtr>(&v);
      if (!child) {
        return ErrorTag(t.get(),
                        errorf("Parent tag %d. Expect tags.Tag, got %s", {int{id}, kindName(v)}));
      }
      // A child the container does not list would be refused by Append with an error text
      // that is then dropped: leave it out without building the text.
      if (*child && (*child)->TagID != 0 && !findTagInDocList((*child)->TagID, t->TagIDs)) {
        continue;
      }
      t->Append(std::move(*child));
    }
    return t;
  }
  if (values.empty()) {
    return ErrorTag(t.get(), errorf("Tag %d has no value", {int{id}}));
  }
  auto value = scalarValue(*t, values.front(), checkRegExp);
  if (!value) return ErrorTag(t.get(), value.error());
  t->Value = std::move(*value);
  return t;
}

TagPtr NewTag(TagID id, std::vector<TagArg> values) {
  return newTag(id, std::move(values), /*checkRegExp=*/true);
}

TagPtr NewTagFromGeneric(const fiscal_store::TLVGeneric& tlv) { return newTagFromGeneric(tlv, 0); }

TagPtr NewDocumentFromArchive(const fiscal_store::ArchiveDocument& arch) {
  std::vector<TagArg> children;
  children.reserve(arch.Tlvs.size());
  for (const auto& tlv : arch.Tlvs) children.emplace_back(NewTagFromGeneric(tlv));
  return newTag(arch.DocType, std::move(children), /*checkRegExp=*/false);
}

platform::Result<TagPtr> ReadRegistrationReport(std::uint32_t number) {
  auto arch = fiscal_store::ReadWholeRegistrationReport(number);
  if (!arch) return std::unexpected(arch.error());
  return DecodeRegistrationReport(*arch);
}

platform::Result<TagPtr> DecodeRegistrationReport(const fiscal_store::ArchiveDocument& arch) {
  std::vector<TagArg> children;
  children.reserve(arch.Tlvs.size());
  for (std::size_t i = 0; i < arch.Tlvs.size(); ++i) {
    const auto& tlv = arch.Tlvs[i];
    if (!TagsDescription.contains(tlv.Tag)) {
      return platform::Fail(
          Sprintf("значение %d: тег %d не описан в словаре тегов", {i + 1, int{tlv.Tag}}));
    }
    TagPtr tag = NewTagFromGeneric(tlv);
    if (auto err = tag->IsError()) {
      return platform::Fail(Sprintf("значение %d: тег %d не декодируется: %s",
                                    {i + 1, int{tlv.Tag}, err->Message()}));
    }
    children.emplace_back(std::move(tag));
  }
  TagPtr tree = newTag(arch.DocType, std::move(children), /*checkRegExp=*/false);
  if (auto err = tree->IsError()) return std::unexpected(*err);
  return tree;
}

namespace {

// The local clock's reading now.
LocalTime localNow() {
  const auto now = std::chrono::system_clock::now();
  const auto offset = platform::LocalOffset(std::chrono::floor<std::chrono::seconds>(now));
  return LocalTime((now + offset).time_since_epoch());
}

}  // namespace

DocumentResult GetDocumentFromArchive(const kxtypes::fn::FiscalReport& report,
                                      bool fromRegistrationReport) {
  const std::uint32_t number = report.FiscalDocNumber.Uint32();
  const LocalTime now = localNow();
  TagPtr archErrorTag = NewTag(999, {NewTag(1012, {now}), NewTag(9998, {number})});
  if (report.FiscalSign.Uint32() != 0) {
    archErrorTag->Append(NewTag(9999, {report.FiscalSign.Uint32()}));
  }
  TagPtr docNotFoundTag = NewTag(998, {NewTag(1012, {now}), NewTag(9998, {number})});

  std::optional<fiscal_store::ArchiveDocument> doc;
  bool read = false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto answer = fiscal_store::GetDocumentFromArchive(number, fromRegistrationReport);
    if (fromRegistrationReport && answer.code != fiscal_store::NoError) {
      return {nullptr, answer.code};
    }
    if (answer.code == fiscal_store::GetFromArchiveError) continue;
    if (answer.code == fiscal_store::NoData) return {docNotFoundTag, std::nullopt};
    if (answer.code != fiscal_store::NoError) {
      log::Error(Sprintf("Get document from archive error: %+v", {answer.code.AsError()}));
      return {archErrorTag, std::nullopt};
    }
    doc = std::move(answer.value);
    read = true;
    break;
  }
  if (!read || !doc) return {archErrorTag, std::nullopt};
  TagPtr tree = NewDocumentFromArchive(*doc);
  if (auto err = tree->IsError()) {
    log::Error(Sprintf("Tag creation from archive error: %+v", {*err}));
    return {archErrorTag, std::nullopt};
  }
  return {tree, std::nullopt};
}

}  // namespace fn::tags
