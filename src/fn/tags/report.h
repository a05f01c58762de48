#pragma once
// Registration reports as the drives in the field write them: format 1.05 (the dictionary's
// own), 1.1 and 1.2. The version comes from tag 1209 (2, 3, 4); the tags that 1.1 and 1.2 add
// (1290, 1274, 1275), the names of the bits of 1290 and 1205 and the documents of each format
// are compiled-in data beside the 1.05 dictionary (assets/tags/reports/), which they do not
// change. A tag that neither knows is kept in the tree as its raw bytes.
//
// The data is read on first use and only read afterwards; the functions may be called from
// any thread once Init has loaded the dictionary.

#include <cstdint>
#include <string>
#include <vector>

#include "fiscal_store/tlv/document.h"
#include "fn/tags/tags.h"
#include "platform/error.h"

namespace fn::tags {

// The format version codes of tag 1209.
inline constexpr std::uint8_t kFormat105 = 2;
inline constexpr std::uint8_t kFormat11 = 3;
inline constexpr std::uint8_t kFormat12 = 4;

// What the report says it is: its type as the drive marked it, or by its values (1101 or 1205:
// the reasons of a re-registration); Unmarked when neither tells.
enum class ReportKind : std::uint8_t { Registration, Reregistration, Unmarked };

// A value of the report whose tag no dictionary knows.
struct UnknownValue {
  TagID Tag;
  std::size_t Length = 0;
};

struct DecodedReport {
  // The report as a tree: under 1.05 always document 1 of the dictionary (children only
  // document 11 lists are left out); under 1.1 and 1.2 that format's document 1 or, for a
  // re-registration, 11. Unknown values are children too, each a tag of type "unknown"
  // holding its bytes (written to JSON as upper-case hex).
  TagPtr Document;
  // Every value of the report decoded, in the drive's order, those the document leaves out
  // included (1101 of a 1.05 re-registration).
  TagList Values;
  std::uint8_t Version = kFormat105;
  ReportKind Kind = ReportKind::Unmarked;
  std::vector<UnknownValue> Unknown;
};

// The format's name: "1.05", "1.1", "1.2"; "код N" for another code.
std::string FormatName(std::uint8_t version);

// Every value of a registration report read whole (fiscal_store::ReadWholeRegistrationReport)
// decoded by the report's format, or an error naming the value that cannot be decoded
// ("значение 6: тег 1056 не декодируется: ..."), a format that is not read ("формат ФФД с
// кодом 1 (тег 1209) не поддерживается ...") or a report marked as 1.1/1.2 without 1209. No
// substitute document is made.
[[nodiscard]] platform::Result<DecodedReport> DecodeRegistrationReport(
    const fiscal_store::ArchiveDocument& arch);

// One set bit of a bit-list tag (1290, 1205) with its name ("бит N" for a bit without one).
struct NamedBit {
  int Bit = 0;
  std::string Name;
};
// The set bits of `value` of tag `id`, lowest first.
std::vector<NamedBit> NamedBits(TagID id, std::uint32_t value);
// Whether `id` is a tag whose value is a list of named bits.
bool IsBitList(TagID id);

// The dictionary entry of `id` as a report of `version` knows it: the format's own first,
// then the 1.05 dictionary's; null when neither has it.
const TagEntry* ReportEntry(std::uint8_t version, TagID id);

// The report formats' data could be read (a test of what is compiled in): an error naming
// what is wrong with it.
[[nodiscard]] platform::Status CheckReportFormats();

}  // namespace fn::tags
