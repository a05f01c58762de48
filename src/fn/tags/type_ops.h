#pragma once
// What each value type does, in one table (type_ops.cpp): decoding a value from the drive's
// TLV, making one from the values NewTag takes, encoding it, its record for JSON output, its
// empty test and what a script sees of it. Building, encoding, printing, output and the
// scripts go through this table instead of asking a tag's type themselves; a type added to
// the enum does not compile until it has every operation here.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fn/tags/tags.h"

namespace fn::tags::detail {

// What a script run for a tag sees of the tag's own value.
enum class ScriptView : std::uint8_t {
  None,            // nothing
  Value,           // its value as `value`
  ValueByteBits,   // its value, and BitMask over its 8 bits
  ValueUint32Bits  // its value, and BitMask over its 32 bits
};

struct TypeOps {
  tags::Type type;
  // The dictionary's name of the type ("" for None and Unknown: they take the entry's text).
  std::string_view text;
  // The value of a raw TLV of an entry of this type; `depth` is the nesting of the TLV (a
  // container decodes its children one level deeper). The error names what is wrong.
  platform::Result<TagValue> (*decode)(const TagEntry& entry, const fiscal_store::TLVGeneric& tlv,
                                       int depth);
  // The value NewTag makes from `values` (a scalar takes the first); the error names what is
  // wrong. A container's value is the list of children still to be appended.
  platform::Result<TagValue> (*make)(const TagEntry& entry, std::span<TagArg> values,
                                     bool checkRegExp);
  // The TLV of the node; null when the type is not encoded or the value is not of its kind.
  fiscal_store::TLVRef (*encode)(const Tag& tag);
  // The type and value of the node's OutTag record (number and name are set already).
  void (*out)(const Tag& tag, OutTag& record);
  // The value is the type's zero (see Tag::IsEmpty).
  bool (*isEmpty)(const Tag& tag);
  ScriptView script;
};

// The operations of `type`.
const TypeOps& Ops(tags::Type type);

// One raw TLV decoded at nesting `depth` (tree.cpp): the tag, or an error tag.
TagPtr DecodeTLV(const fiscal_store::TLVGeneric& tlv, int depth);
// The same by `entry` (which must outlive the tag) instead of the dictionary's entry.
TagPtr DecodeTLVWith(const TagEntry& entry, const fiscal_store::TLVGeneric& tlv, int depth);
// A value no dictionary knows: a tag of the value's number, type "unknown" (Type::Unknown),
// holding the value's bytes. Any container takes it as a child.
TagPtr UnknownTag(const fiscal_store::TLVGeneric& tlv);
// A container of `entry` (which must outlive it) with `children` appended as NewTag appends
// them: those its child list does not name are left out, unknown tags and error tags kept.
TagPtr NewContainer(const TagEntry& entry, TagList children);

// The refusal of a byte list too long for one TLV value; none for any other value.
std::optional<std::string> TooLong(const Tag& tag);

// Go's name of the kind of a value NewTag takes, as "%T" prints it.
std::string ArgKindName(const TagArg& value);

}  // namespace fn::tags::detail
