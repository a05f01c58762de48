// Before a document built from tags goes to the fiscal drive: its check against the dictionary
// (the children a container must have, the children that may not repeat, the check scripts)
// and its encoding into the drive's TLV values, leaving out what the dictionary does not store.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "fiscal_store/archive.h"
#include "fiscal_store/fd_error.h"
#include "fn/tags/tags.h"
#include "platform/log.h"
#include "platform/printf.h"

namespace fn::tags {
namespace {

using platform::Sprintf;

// The document format the checks name.
constexpr std::string_view kDocumentFormat = "v1_05";

// The most data one TLV value holds: its length field has 16 bits.
constexpr std::size_t kMaxValueBytes = 65535;

// `text` padded on the right with blanks and cut to exactly `length` characters.
std::string fixLength(const std::string& text, int length) {
  if (length <= 0) return {};
  return Sprintf("%-*.*s", {length, length, text});
}

template <class T>
const T* valueAs(const Tag& t) {
  return std::get_if<T>(&t.Value);
}

// The refusal of a byte list too long for one TLV value; none for any other value.
std::optional<std::string> tooLong(const Tag& t) {
  if (t.TagType != "byte[]") return std::nullopt;
  const auto* v = valueAs<std::vector<std::uint8_t>>(t);
  if (v == nullptr || v->size() <= kMaxValueBytes) return std::nullopt;
  return Sprintf("Tag %d. Value of %d bytes is longer than %d",
                 {int{t.TagID}, v->size(), kMaxValueBytes});
}

}  // namespace

platform::Status Tag::Check() {
  if (auto err = IsError()) return std::unexpected(std::move(*err));
  const ScriptSession session;
  if (auto st = AnkCheck(); !st) {
    return platform::Fail(Sprintf("Tag %d (%s) %+v", {int{TagID}, CheckAnkFile, st.error()}));
  }
  if (auto refusal = tooLong(*this)) return platform::Fail(std::move(*refusal));
  if (TagType != "stlv") return {};
  for (const tagDoc& entry : TagIDs) {
    const Tag& child = Lookup(entry.TagID);
    const TagList present = FindList(entry.TagID);
    if (child.Source.value == 0 && (entry.Required == 1 || entry.Required == 3) &&
        present.empty()) {
      return platform::Fail(Sprintf(
          "Required tag %d (level %d, type %s, document format %s, name is \"%s\") not present",
          {int{entry.TagID}, entry.Required, child.TagType, kDocumentFormat, child.Name}));
    }
    if (!entry.Repeat && present.size() > 1) {
      return platform::Fail(Sprintf("Non repeat tag %d found more (%d) then once",
                                    {int{entry.TagID}, present.size()}));
    }
  }
  for (const TagPtr& child : Children()) {
    if (!child) continue;
    if (auto st = child->Check(); !st) return st;
  }
  return {};
}

fiscal_store::TLVRef Tag::TLV() const {
  const auto tag = TagID.Uint16();
  if (TagType == "byte") {
    if (const auto* v = valueAs<std::uint8_t>(*this)) {
      return std::make_shared<fiscal_store::TLVByte>(tag, *v);
    }
  } else if (TagType == "uint16") {
    if (const auto* v = valueAs<std::uint16_t>(*this)) {
      return std::make_shared<fiscal_store::TLVUint16>(tag, *v);
    }
  } else if (TagType == "uint32") {
    if (const auto* v = valueAs<std::uint32_t>(*this)) {
      return std::make_shared<fiscal_store::TLVUint32>(tag, *v);
    }
  } else if (TagType == "unixtime") {
    // A tag's time already holds the calendar reading labelled UTC; its seconds go as they are.
    if (const auto* v = valueAs<TimePoint>(*this)) {
      return std::make_shared<fiscal_store::TLVUnixTime>(tag, *v);
    }
  } else if (TagType == "string") {
    if (const auto* v = valueAs<std::string>(*this)) {
      return std::make_shared<fiscal_store::TLVString>(tag, Fix ? fixLength(*v, Length) : *v,
                                                       Length);
    }
  } else if (TagType == "byte[]") {
    // The length field cannot hold a longer list: no value at all rather than a wrong one
    // (Check refuses the tag with the same text).
    if (auto refusal = tooLong(*this)) {
      platform::log::Error(*refusal);
      return nullptr;
    }
    if (const auto* v = valueAs<std::vector<std::uint8_t>>(*this)) {
      return std::make_shared<fiscal_store::TLVGeneric>(tag, static_cast<std::uint16_t>(v->size()),
                                                        *v);
    }
  } else if (TagType == "money") {
    if (const auto* v = valueAs<kxtypes::fixed::Money>(*this)) {
      return std::make_shared<fiscal_store::VLN>(tag,
                                                 v->Decimal() * platform::Decimal::FromInt(100));
    }
  } else if (TagType == "qty") {
    if (const auto* v = valueAs<kxtypes::fixed::Quantity>(*this)) {
      return std::make_shared<fiscal_store::FVLN>(tag, v->Decimal());
    }
  } else if (TagType == "rate") {
    if (const auto* v = valueAs<kxtypes::fixed::DiscountMarkupRate>(*this)) {
      return std::make_shared<fiscal_store::FVLN>(tag, v->Decimal());
    }
  } else if (TagType == "stlv") {
    auto stlv = std::make_shared<fiscal_store::STLV>(tag);
    for (const TagPtr& child : Children()) {
      if (!child) continue;
      // A child the list does not name can only be an error tag; it is left out.
      const auto entry = findTagInDocList(child->TagID, TagIDs);
      if (!entry || child->Deprecated || entry->NoStore) continue;
      stlv->AppendTag(child->TLV());
    }
    return stlv;
  }
  return nullptr;
}

platform::Status Tag::Send() {
  if (auto err = IsError()) return std::unexpected(std::move(*err));
  if (auto st = Check(); !st) return st;
  const auto encoded = std::dynamic_pointer_cast<fiscal_store::STLV>(TLV());
  if (!encoded) {
    return platform::Fail(
        Sprintf("Tag %d of type '%s' is not a container, nothing to send", {int{TagID}, TagType}));
  }
  auto answer = fiscal_store::DocumentDataSTLV(*encoded);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (*answer != fiscal_store::NoError) return std::unexpected(answer->AsError());
  return {};
}

}  // namespace fn::tags
