#pragma once
// The dictionary's entries: what the dictionary file says of one tag number (its name, type,
// length, how it prints, who supplies it, a container's allowed children), with what Init
// derives from it (the type as an enum, the compiled pattern, the script texts).
//
// An entry is made once, when the dictionary is loaded, and only read afterwards: the
// dictionary (TagsDescription) owns its entries and never moves them, so the tree nodes made
// from an entry hold a plain pointer to it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/mapping.h"

namespace re2 {
class RE2;
}

namespace fn::tags {

// A tag number. Behaves as the integer it holds; Uint16() is its wire form.
struct TagID {
  std::int32_t value = 0;

  constexpr TagID() = default;
  constexpr TagID(std::int32_t v) : value(v) {}  // NOLINT: numbers are written as tags everywhere
  constexpr operator std::int32_t() const { return value; }
  constexpr std::uint16_t Uint16() const { return static_cast<std::uint16_t>(value); }
};

// Who supplies a tag's value.
struct Source {
  int value = 0;
  // "ККТ" (0), "ФН" (1), "ПКЗ" (2), "Серв." (3), "ОШИБКА" otherwise.
  std::string String() const;
  friend bool operator==(const Source&, const Source&) = default;
};

// One entry of a container's child list.
struct tagDoc {
  tags::TagID TagID;
  // 0 to 7; 1 and 3 mark a child the register must supply.
  int Required = 0;
  bool NoStore = false;  // not encoded into the parent's TLV
  bool NoPrint = false;  // not printed inside the parent
  bool Repeat = false;   // may occur more than once

  friend bool operator==(const tagDoc&, const tagDoc&) = default;
};
using tagsDocList = std::vector<tagDoc>;

// The type of a tag's value, from the dictionary's "type" text (named beside each). None is an
// entry without a type (the empty entry of an absent number), Unknown a text no type has; Error
// is the type of error tags. Every type has its operations in one table (type_ops.h).
enum class Type : std::uint8_t {
  None,      // ""
  Unknown,   // any other text
  Byte,      // "byte"
  Uint16,    // "uint16"
  Uint32,    // "uint32"
  UnixTime,  // "unixtime"
  String,    // "string"
  Bytes,     // "byte[]"
  Money,     // "money"
  Qty,       // "qty"
  Rate,      // "rate"
  STLV,      // "stlv": a container
  Error,     // "error"
};
inline constexpr std::size_t kTypeCount = static_cast<std::size_t>(Type::Error) + 1;

// A dictionary entry. The fields up to Deprecated are those of the dictionary file (its keys
// beside them); the rest are set when the dictionary is loaded.
struct TagEntry {
  tags::TagID TagID;         // "tag"
  std::string Name;          // "name"
  std::string TagType;       // "type": the text; Type below is what the code goes by
  std::string Format;        // "format": printf-style format of the value
  std::string Title;         // "title": printed label, may hold one "%s"
  bool Fix = false;          // "fix": fixed-length value
  int Length = 0;            // "length": maximum value length in bytes
  bool Func = false;         // "func": the value text comes from a built-in function
  bool TitleFunc = false;    // "title_func": the title argument from a built-in function
  bool NoFormat = false;     // "noformat": renders as its title alone
  tagsDocList TagIDs;        // "tags": a container's allowed children, in print order
  tags::Source Source;       // "source"
  bool Suppress = false;     // "suppress": nothing rendered for an empty value
  bool Skip = false;         // "skip": ignored by Init
  std::string AnkFile;       // "ank": script producing the value text
  bool NoTab = false;        // "notab": title and value joined by ": "
  tags::TagID Combine;       // "combine": a sibling printed on the same line
  bool Big = false;          // "big": large print
  std::string RegExp;        // "regexp": what a "string" value built by NewTag must match
  std::string CheckAnkFile;  // "check_ank": validation script
  std::string TitleAnkFile;  // "title_ank": script producing the title argument
  std::string ScriptName;    // "script_name": the name a parent's script sees it by
  bool Deprecated = false;   // "deprecated": never encoded into a parent's TLV

  tags::Type Type = tags::Type::None;  // TagType as read
  // RegExp compiled (see detail::CompileRegExp); none when RegExp is empty.
  std::shared_ptr<const re2::RE2> Pattern;
  std::string ankScript;  // the script texts Init attaches
  std::string checkAnkScript;
  std::string titleAnkScript;
  // Only the pseudo-entry of number 0 has one: the text "ERROR".
  std::string Value;

  // A fixed-width table of this record and, recursively, its child list (output.cpp): two
  // header lines, then one line per record with its name, number, type, fixed-length flag,
  // length, requirement, presence in print and storage, source and repetition. Description
  // is description(true, 0, TagID, false, false, false, 0); the children come from the
  // dictionary, an absent one as an empty record marked "*".
  std::string Description() const;
  std::string description(bool first, int req, tags::TagID tagID, bool repeat, bool noprint,
                          bool nostore, int level) const;
};

namespace detail {
// The type a dictionary text names: None for an empty text, Unknown for a text no type has.
Type TypeOf(std::string_view text);
// Sets the entry's type text and the type it names.
void SetType(TagEntry& entry, std::string_view text);
// Compiles the entry's RegExp into Pattern (a pattern that does not compile is kept, with its
// error, for NewTag to report); no pattern for an empty RegExp.
void CompileRegExp(TagEntry& entry);
}  // namespace detail

}  // namespace fn::tags

template <>
struct platform::JsonValue<fn::tags::TagID> {
  static constexpr std::string_view name = "TagID";
  static std::int32_t To(const fn::tags::TagID& t) { return t.value; }
  static platform::Status From(std::int32_t n, fn::tags::TagID& t) {
    t.value = n;
    return {};
  }
};

template <>
struct platform::JsonValue<fn::tags::Source> {
  static constexpr std::string_view name = "Source";
  static int To(const fn::tags::Source& s) { return s.value; }
  static platform::Status From(int n, fn::tags::Source& s) {
    s.value = n;
    return {};
  }
};

template <>
struct platform::RecordFields<fn::tags::tagDoc> {
  using R = fn::tags::tagDoc;
  static constexpr std::string_view name = "tagDoc";
  static constexpr auto fields = std::tuple{
      Field("tag", &R::TagID), Field("required", &R::Required), Field("nostore", &R::NoStore),
      Field("noprint", &R::NoPrint), Field("repeat", &R::Repeat)};
};

// The keys of the dictionary file. The JSON readers name the record "Tag", as the file's
// format does.
template <>
struct platform::RecordFields<fn::tags::TagEntry> {
  using R = fn::tags::TagEntry;
  static constexpr std::string_view name = "Tag";
  static constexpr auto fields = std::tuple{Field("tag", &R::TagID),
                                            Field("name", &R::Name),
                                            Field("type", &R::TagType),
                                            Field("format", &R::Format),
                                            Field("title", &R::Title),
                                            Field("fix", &R::Fix),
                                            Field("length", &R::Length),
                                            Field("func", &R::Func),
                                            Field("title_func", &R::TitleFunc),
                                            Field("noformat", &R::NoFormat),
                                            Field("tags", &R::TagIDs),
                                            Field("source", &R::Source),
                                            Field("suppress", &R::Suppress),
                                            Field("skip", &R::Skip),
                                            Field("ank", &R::AnkFile),
                                            Field("notab", &R::NoTab),
                                            Field("combine", &R::Combine),
                                            Field("big", &R::Big),
                                            Field("regexp", &R::RegExp),
                                            Field("check_ank", &R::CheckAnkFile),
                                            Field("title_ank", &R::TitleAnkFile),
                                            Field("script_name", &R::ScriptName),
                                            Field("deprecated", &R::Deprecated)};
};
