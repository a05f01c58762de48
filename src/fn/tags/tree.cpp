// Building tag trees: from values, from raw TLVs, from archived documents; appending and
// finding children; error tags.
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "fiscal_store/tlv/document.h"
#include "fn/tags/tags.h"
#include "fn/tags/type_ops.h"
#include "platform/endian.h"
#include "platform/json_decode.h"
#include "platform/log.h"
#include "platform/printf.h"

namespace fn::tags {
namespace {

using platform::Sprintf;

using platform::SprintfError;

// The entry of a node made without one: no number, no type.
const TagEntry& emptyEntry() {
  static const TagEntry entry;
  return entry;
}

// The entry of every error tag: type "error", nothing else.
const TagEntry& errorEntry() {
  static const TagEntry entry = [] {
    TagEntry e;
    detail::SetType(e, "error");
    return e;
  }();
  return entry;
}

// An error tag holding `err` as it is.
TagPtr errorTagOf(platform::Error err) {
  auto t = std::make_shared<Tag>(errorEntry());
  t->Value = std::move(err);
  return t;
}

// The error tag of a problem with a tag numbered `id`.
TagPtr errorTagFor(TagID id, const platform::Error& err) {
  return errorTagOf(SprintfError("Tag: %d, error: %+v", {int{id}, err}));
}

// A node of `entry` holding `value`. A container's value is its children still to be
// appended: they are, in order, except those its child list does not name (only error tags,
// numbered 0, may go in unnamed), which are left out.
TagPtr node(const TagEntry& entry, TagValue value) {
  auto t = std::make_shared<Tag>(entry);
  auto* children = std::get_if<TagList>(&value);
  if (children == nullptr) {
    t->Value = std::move(value);
    return t;
  }
  t->Value = TagList{};
  std::get<TagList>(t->Value).reserve(children->size());
  for (TagPtr& child : *children) {
    if (child && child->TagID() != 0 && child->Type() != tags::Type::Unknown &&
        !findTagInDocList(child->TagID(), entry.TagIDs)) {
      continue;
    }
    if (TagPtr appended = t->Append(std::move(child)); appended != t) return appended;
  }
  return t;
}

const TagList kNoChildren;

}  // namespace

Tag::Tag() : entry_(&emptyEntry()) {}

Tag::Tag(const TagEntry& entry) : entry_(&entry) {}

void detail::UseEntry(Tag& tag, const TagEntry& entry) { tag.entry_ = &entry; }

const TagList& Tag::Children() const {
  if (auto* list = std::get_if<TagList>(&Value)) return *list;
  return kNoChildren;
}

std::optional<platform::Error> Tag::IsError() const {
  if (Type() == tags::Type::Error) {
    if (auto* e = std::get_if<platform::Error>(&Value)) return *e;
    return platform::Error();
  }
  if (Type() == tags::Type::STLV) {
    for (const auto& child : Children()) {
      if (!child) continue;
      if (auto err = child->IsError()) return err;
    }
  }
  return std::nullopt;
}

TagPtr ErrorTag(const Tag* tag, const platform::Error& err) {
  return tag ? errorTagFor(tag->TagID(), err) : errorTagOf(SprintfError("ErrorTag: %+v", {err}));
}

TagPtr Tag::Append(TagPtr aTag) {
  if (Type() != tags::Type::STLV) {
    return ErrorTag(this, SprintfError("Expect 'stlv' tag, got '%s'", {Entry().TagType}));
  }
  if (!aTag) return weak_from_this().lock();
  // A value no dictionary knows (see UnknownTag) is kept wherever it came.
  if (aTag->TagID() != 0 && aTag->Type() != tags::Type::Unknown &&
      !findTagInDocList(aTag->TagID(), Entry().TagIDs)) {
    return ErrorTag(
        this, SprintfError("Parent tag %d. Tag %d not found in tag's tags list %v",
                           {int{TagID()}, int{aTag->TagID()}, platform::PlainV(Entry().TagIDs)}));
  }
  if (!std::holds_alternative<TagList>(Value)) Value = TagList{};
  aTag->Parent = weak_from_this();
  aTag->Top = Parent.lock() ? Top : weak_from_this();
  std::get<TagList>(Value).push_back(std::move(aTag));
  return weak_from_this().lock();
}

TagPtr Tag::AppendCommonTags(const ListOfTag& tags) {
  // A tag the list does not name is refused and left out, as this function promises.
  for (const Tag& t : tags) static_cast<void>(Append(std::make_shared<Tag>(t)));
  return weak_from_this().lock();
}

TagList Tag::FindList(tags::TagID id) const {
  TagList out;
  for (const auto& child : Children()) {
    if (child && child->TagID() == id) out.push_back(child);
  }
  return out;
}

TagPtr Tag::FindFirst(tags::TagID id) const { return FindTagInSTLV(id, Children()); }

TagPtr FindTagInSTLV(TagID id, const TagList& list) {
  for (const auto& t : list) {
    if (t && t->TagID() == id) return t;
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
    return ErrorTag(nullptr, SprintfError("Tag %d is unknown", {int{id}}));
  }
  const TagEntry& entry = it->second;
  auto value = detail::Ops(entry.Type).make(entry, values, checkRegExp);
  if (!value) return errorTagFor(entry.TagID, value.error());
  return node(entry, std::move(*value));
}

TagPtr NewTag(TagID id, std::vector<TagArg> values) {
  return newTag(id, std::move(values), /*checkRegExp=*/true);
}

TagPtr detail::DecodeTLV(const fiscal_store::TLVGeneric& tlv, int depth) {
  return DecodeTLVWith(Lookup(tlv.Tag), tlv, depth);
}

TagPtr detail::DecodeTLVWith(const TagEntry& entry, const fiscal_store::TLVGeneric& tlv,
                             int depth) {
  auto value = Ops(entry.Type).decode(entry, tlv, depth);
  if (!value) return errorTagFor(tlv.Tag, value.error());
  return node(entry, std::move(*value));
}

TagPtr detail::UnknownTag(const fiscal_store::TLVGeneric& tlv) {
  // One entry per number, made on first use and kept for the process (nodes point to it).
  static std::mutex lock;
  static std::map<std::uint16_t, TagEntry> entries;
  const TagEntry* entry = nullptr;
  {
    std::lock_guard guard(lock);
    auto [it, added] = entries.try_emplace(tlv.Tag);
    if (added) {
      it->second.TagID = tlv.Tag;
      it->second.Name = "Неизвестный тег";
      SetType(it->second, "unknown");
    }
    entry = &it->second;
  }
  auto t = std::make_shared<Tag>(*entry);
  t->Value = tlv.Data;
  return t;
}

TagPtr detail::NewContainer(const TagEntry& entry, TagList children) {
  return node(entry, TagValue(std::move(children)));
}

TagPtr NewTagFromGeneric(const fiscal_store::TLVGeneric& tlv) { return detail::DecodeTLV(tlv, 0); }

TagPtr NewDocumentFromArchive(const fiscal_store::ArchiveDocument& arch) {
  std::vector<TagArg> children;
  children.reserve(arch.Tlvs.size());
  for (const auto& tlv : arch.Tlvs) children.emplace_back(NewTagFromGeneric(tlv));
  return newTag(arch.DocType, std::move(children), /*checkRegExp=*/false);
}

}  // namespace fn::tags
