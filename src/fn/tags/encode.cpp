// Before a document built from tags goes to the fiscal drive: its check against the dictionary
// (the children a container must have, the children that may not repeat, the check scripts)
// and its encoding into the drive's TLV values, leaving out what the dictionary does not store.
// Handing it to the drive is fn/documents' work.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "fiscal_store/tlv/tlv.h"
#include "fn/tags/tags.h"
#include "fn/tags/type_ops.h"
#include "platform/log.h"
#include "platform/printf.h"

namespace fn::tags {
namespace {

using platform::Sprintf;

// The document format the checks name.
constexpr std::string_view kDocumentFormat = "v1_05";

}  // namespace

platform::Status Tag::Check() {
  if (auto err = IsError()) return std::unexpected(std::move(*err));
  const ScriptSession session;
  if (auto st = AnkCheck(); !st) {
    return platform::Fail(
        Sprintf("Tag %d (%s) %+v", {int{TagID()}, Entry().CheckAnkFile, st.error()}));
  }
  if (auto refusal = detail::TooLong(*this)) return platform::Fail(std::move(*refusal));
  if (Type() != tags::Type::STLV) return {};
  for (const tagDoc& entry : Entry().TagIDs) {
    const TagEntry& child = Lookup(entry.TagID);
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

fiscal_store::TLVRef Tag::TLV() const { return detail::Ops(Type()).encode(*this); }

}  // namespace fn::tags
