#pragma once
// The fiscal-data tags of document format 1.05: the dictionary of every tag (number, name,
// type, length, how it prints, who supplies it, a container's allowed children), and trees of
// tags built from documents read out of the fiscal drive's archive or from values.
//
// A tree node (Tag) points to its dictionary entry (TagEntry, entry.h) and carries a typed
// value; a container ("stlv") holds its children as a TagList. Children are owned by their
// container through shared references (a copied container shares its children); the links up to the
// parent and the root are weak, so a tree never keeps itself alive. Construction never fails
// outright: a problem becomes an error tag (type "error") that travels inside the tree and is found
// by IsError.
//
// Init loads the compiled-in dictionary once on the start-up thread; afterwards the
// dictionary is only read and may be read from any thread. A tree belongs to its caller and
// is not thread-safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fiscal_store/tlv/document.h"
#include "fiscal_store/tlv/tlv.h"
#include "fn/tags/common/common.h"
#include "fn/tags/entry.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fixed/quantity.h"
#include "kxtypes/fixed/rate.h"
#include "kxtypes/regparm/registration_parameters.h"
#include "kxtypes/tables/tables.h"
#include "platform/asset.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/mapping.h"

namespace fn::tags {

using common::FFDVersion;
using TimePoint = std::chrono::system_clock::time_point;
// A reading of the local clock: calendar fields without a zone.
using LocalTime = std::chrono::local_time<std::chrono::system_clock::duration>;

struct Tag;
using TagPtr = std::shared_ptr<Tag>;
// The children of a container, in order.
using TagList = std::vector<TagPtr>;
// Tags held by value.
using ListOfTag = std::vector<Tag>;

// A tag's typed value, by the dictionary type:
//   "byte" uint8, "uint16", "uint32", "unixtime" a time point (UTC), "string" text,
//   "byte[]" bytes, "money" Money, "qty" Quantity, "rate" DiscountMarkupRate,
//   "stlv" the TagList of children, "error" the error of an error tag.
using TagValue =
    std::variant<std::monostate, std::uint8_t, std::uint16_t, std::uint32_t, TimePoint, std::string,
                 std::vector<std::uint8_t>, kxtypes::fixed::Money, kxtypes::fixed::Quantity,
                 kxtypes::fixed::DiscountMarkupRate, TagList, platform::Error>;

// A tag tree as a plain record for JSON output (OutTagJSON): number, type and value; the
// name is kept for the reader but not written.
struct OutTag;
// The value of an OutTag, by the tag's type: the tag's own value, except "stlv" (the
// children's records), "qty" with three places (the count of thousandths) and other "qty"
// (a floating-point number, type "qty_decimal").
using OutTagValue =
    std::variant<std::monostate, std::uint8_t, std::uint16_t, std::uint32_t, TimePoint, std::string,
                 std::vector<std::uint8_t>, kxtypes::fixed::Money, kxtypes::fixed::OldStyleQty,
                 double, kxtypes::fixed::DiscountMarkupRate, std::vector<OutTag>, platform::Error>;
struct OutTag {
  tags::TagID TagID;
  std::string TagType;
  std::string Name;
  OutTagValue Value;
};

// The compact JSON object {"TagID":..,"TagType":..,"Value":..} of `t`, written as Go's
// encoder writes it: <, > and & escaped, bytes as padded Base64, a time in RFC 3339 (UTC as
// Z), money and rates as their counts, an error as {}, a container as an array. A
// floating-point value that is not finite fails with "json: unsupported value: +Inf" (-Inf,
// NaN).
[[nodiscard]] platform::Result<std::string> OutTagJSON(const OutTag& t);

// Go's name of the kind of a tag's value, as "%T" prints it: "uint8", "string", "[]uint8",
// "time.Time", "kxtypes.Money", ...; "<nil>" for no value.
std::string KindName(const TagValue& value);

// A tag's value in Go's default form, as "%v" prints it: numbers in decimal, texts as they
// are, bytes "[1 2 3]", a time "2019-05-14 10:32:00 +0000 UTC", Money, Quantity and rates by
// String(), an error by its text, no value "<nil>".
std::string ValueText(const TagValue& value);

namespace detail {
// Points `tag` at `entry`, which must outlive it: for tests, benchmarks and fuzz targets that
// give a node an entry of their own (a copy of the dictionary's with a script of theirs).
void UseEntry(Tag& tag, const TagEntry& entry);
}  // namespace detail

// A tree node: its dictionary entry, its value, its place in the tree. The entry is the
// dictionary's (or a fixed one: the empty entry, the error tags' entry) and outlives the node.
struct Tag : std::enable_shared_from_this<Tag> {
  TagValue Value;
  std::weak_ptr<Tag> Parent;  // the container, while it lives; none for a root
  std::weak_ptr<Tag> Top;     // the root as it was when this tag was appended

  // A node of the empty entry (no number, no type).
  Tag();
  // A node of `entry`, without a value.
  Tag(const TagEntry& entry);  // NOLINT: a node is made from its entry everywhere
  // A copy has the same entry and value, its children shared with the original.

  const TagEntry& Entry() const { return *entry_; }
  tags::TagID TagID() const { return entry_->TagID; }
  const std::string& Name() const { return entry_->Name; }
  tags::Type Type() const { return entry_->Type; }

  // The first error in the tree: this tag's own for an error tag, the first child's
  // (depth first, in order) for a container; none otherwise.
  [[nodiscard]] std::optional<platform::Error> IsError() const;

  // Appends `aTag` to this container and returns this container, or an error tag (see
  // tree.cpp): "Expect 'stlv' tag, got '%s'", "Parent tag %d. Tag %d not found in tag's
  // tags list %v". A null child changes nothing. The child's Parent becomes this tag and its
  // Top this tag's Top when this tag has a parent, else this tag. Only a tag held by a
  // TagPtr can be a parent (its children's links point to it).
  [[nodiscard]] TagPtr Append(TagPtr aTag);
  // Appends a fresh copy of each tag, ignoring refusals; returns this container.
  TagPtr AppendCommonTags(const ListOfTag& tags);

  // The direct children numbered `id`, in order (empty for a tag that is not a container).
  TagList FindList(tags::TagID id) const;
  // The first of them, or null.
  TagPtr FindFirst(tags::TagID id) const;

  // The children of a container (empty otherwise).
  const TagList& Children() const;

  // The tree as a plain record (see OutTag); logs the exponent of a quantity at debug level.
  tags::OutTag OutTag() const;

  // An indented listing of the tree: a line "0001: <name>" per tag, `level` spaces in front,
  // then the value in brackets ("[2]"), or the children two spaces further in. Dump is dump(0).
  std::string Dump() const;
  std::string dump(int level) const;

  // --- Printing (render.cpp) ---
  // The printable text of this tag (see render.cpp): a title and a value joined by a tab or
  // ": ", a container's children line by line. A tag prints once in a render pass (see
  // RenderPass): a second call in the same pass gives an empty text. The tree is not changed.
  std::string Render();
  // The lines of a container's children: those its child list names first, in list order,
  // then the others, each after "*"; the dump of a document when dumpDocs is on. Empty for a
  // tag that is not a container.
  std::string formatSTLV();
  // True when the value is the type's zero: 0, an empty text or byte list (for 1162 also a
  // kind code 00 00), the Unix time 0, a zero quantity, a container whose children are all
  // empty. Never for other types (an error tag is not empty).
  bool IsEmpty() const;

  // --- Scripts (script.cpp) ---
  // The text of the "ank" script's result, or the failure text "Tag %d (%s) %s at line %d,
  // column %d" (a failure with a position) or "Tag %d (%s) %+v".
  std::string Ank();
  // The text of the "title_ank" script's result, or "Tag %d (%s) %+v".
  std::string TitleAnk();
  // Runs the "check_ank" script: none without a script or when it gives `noerror`; the
  // script's failure; "Bad error type value [%[1]T]: %[1]v" for any other result.
  [[nodiscard]] platform::Status AnkCheck();

  // --- Validation and encoding (encode.cpp) ---
  // The first problem of the tree: an error tag, a failing check script ("Tag %d (%s) %+v"),
  // a byte list longer than a TLV value holds ("Tag %d. Value of %d bytes is longer than
  // 65535"), a required child missing, a non-repeating child repeated.
  [[nodiscard]] platform::Status Check();
  // The TLV value of this tag and its stored children; null for a type that is not encoded
  // and for a byte list longer than 65535 bytes (logged at error level; Check refuses it).
  fiscal_store::TLVRef TLV() const;

 private:
  friend void detail::UseEntry(Tag& tag, const TagEntry& entry);
  const TagEntry* entry_;
};

// Render of a tag reference: "Tag is <nil>" for none.
std::string Render(const TagPtr& tag);

namespace detail {
class ScriptStates;
class RenderMarks;
// The text of `tag` as a copy of it would render: like Render, except that the tag itself is
// not marked printed (what it prints is). What a script's render() gives.
std::string RenderAsCopy(Tag& tag);
}  // namespace detail

// What has printed: while a pass is open on a thread, every Render there shares its marks, so
// a tag prints at most once among them (a container's children, a sibling joined to a line, a
// tag a script rendered); a tag its parent lists "noprint", or that joined a sibling's line,
// prints nothing by itself. Render opens a pass for its own call when none is open. Passes
// nest: an inner one uses the outer one's marks. A pass belongs to its thread; the marks live
// in it, not in the tree.
class RenderPass {
 public:
  RenderPass();
  ~RenderPass();
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;

  // In the open pass: `tag` has printed (or was kept from printing by the rule above).
  bool Rendered(const Tag& tag) const;
  // In the open pass: `tag` prints nothing by itself.
  bool NoPrint(const Tag& tag) const;
  // In the open pass: `tag` printed as part of a sibling's line (with ": " after its title).
  bool Joined(const Tag& tag) const;

 private:
  std::unique_ptr<detail::RenderMarks> own_;  // when this is the outermost pass
};

// While a session is open on a thread, the tag scripts run there share their interpreters: one
// sandboxed state serves run after run (and one more for each level of scripts run from inside
// a script, as when a script renders a tag), each script compiled into it once. Every run still
// gets fresh globals and its own bounds (ScriptLimits), and a state whose run failed is thrown
// away. Render, Check and the script runs open one for their own call when none is open; open
// one around the rendering, check and encoding of a document to share it among them. Sessions
// nest: an inner one uses the outer one's states. A session belongs to its thread.
class ScriptSession {
 public:
  ScriptSession();
  ~ScriptSession();
  ScriptSession(const ScriptSession&) = delete;
  ScriptSession& operator=(const ScriptSession&) = delete;

 private:
  std::unique_ptr<detail::ScriptStates> own_;  // when this is the outermost session
};

// The texts of `values` whose bit (bit 0 first) is set in `b`, each followed by `delim`;
// white space trimmed from both ends, then trailing "," removed. Bits beyond the list are
// ignored.
std::string bitMask(std::uint64_t b, std::string_view delim, std::span<const std::string> values);
std::string byteBitMask(std::uint8_t value, std::string_view delimiter,
                        std::span<const std::string> values);
std::string uint32BitMask(std::uint32_t value, std::string_view delimiter,
                          std::span<const std::string> values);

// The dictionary: every loaded entry by number. Reading an absent number gives an empty
// record (use Lookup); number 0 holds a pseudo-entry whose Value is the text "ERROR". Filled
// by Init and only read afterwards; an entry never moves (the map keeps its elements in
// place), so nodes may point to it.
using TagDictionary = std::unordered_map<std::int32_t, TagEntry>;
extern TagDictionary TagsDescription;
// The entry of `id`, or a shared empty record.
const TagEntry& Lookup(TagID id);

// The first tag numbered `id` in `list`, or null.
TagPtr FindTagInSTLV(TagID id, const TagList& list);
// A copy of the first child-list entry numbered `id`, or none.
std::optional<tagDoc> findTagInDocList(TagID id, const tagsDocList& list);

// The values NewTag takes.
// A "unixtime" tag keeps the calendar fields of the time point (read in UTC) or of the local
// clock reading, to the minute, labelled UTC.
using TagArg = std::variant<bool, std::uint8_t, std::uint16_t, std::uint32_t, int, std::string,
                            std::vector<std::uint8_t>, TimePoint, LocalTime, kxtypes::fixed::Money,
                            kxtypes::fixed::Quantity, kxtypes::fixed::DiscountMarkupRate, TagPtr>;

// A tag of number `id` from its value (a container from its children), with the dictionary's
// regular-expression check of texts. Problems give an error tag (see tree.cpp).
[[nodiscard]] TagPtr NewTag(TagID id, std::vector<TagArg> values);
// The same without the regular-expression check.
[[nodiscard]] TagPtr newTag(TagID id, std::vector<TagArg> values, bool checkRegExp);

// An error tag holding "Tag: %d, error: %+v" (with `tag`) or "ErrorTag: %+v" (without).
[[nodiscard]] TagPtr ErrorTag(const Tag* tag, const platform::Error& err);

// One raw TLV decoded by the dictionary type of its number; an error tag when it cannot be.
[[nodiscard]] TagPtr NewTagFromGeneric(const fiscal_store::TLVGeneric& tlv);

// A document read out of the archive: its values decoded in order and appended to a tag of
// number `DocType`; values the document does not list are dropped, error tags are kept (find
// them with IsError).
[[nodiscard]] TagPtr NewDocumentFromArchive(const fiscal_store::ArchiveDocument& arch);

// Registration reports, whatever their format: see report.h.

// Exactly two bytes little-endian from the front of `data` (which advances); "Data read error.
// Expect 2 bytes, got %d byte(s)" when fewer remain.
[[nodiscard]] platform::Result<std::uint16_t> readUint16(std::span<const std::uint8_t>& data);

// The compiled-in file `name` (dictionary and scripts), decompressed; back-slashes count as
// slashes. Errors: "Asset %s not found", "Read %q: %v".
[[nodiscard]] platform::Result<std::string> Asset(std::string_view name);

using FormatFunc = std::function<std::string(const Tag&)>;
// The built-in value and title functions by tag number (InitFormat installs them).
extern std::map<std::int32_t, FormatFunc> formatFunc;
extern std::map<std::int32_t, FormatFunc> titleFormatFunc;
// The built-in value text of tag 1162 (the product code); see the rendering code.
std::string format1162(const Tag& tag);
// The title function of the 21 counters whose title takes an argument: an empty text.
std::string titleFormatStub(const Tag& tag);

// Installs the built-in value and title functions.
void InitFormat();

// The reader of settings tables handed to Init.
using TablesReader = std::shared_ptr<const kxtypes::tables::Getters>;

// The printer width scripts see when ScriptInputs names no printer: the narrow paper's.
inline constexpr int kNarrowPaperWidth = 32;

// What the layer reads from the rest of the register, handed to Init; the layer keeps it until
// the next Init. The functions are called at every script run (so a change shows in the next
// run), on the thread of the run; none may call into the tag layer.
struct ScriptInputs {
  // The installed printer's width in characters (the scripts' `width`); none: kNarrowPaperWidth.
  std::function<int()> printerWidth{};
  // The registration parameters in force (the scripts' RegParams and the mode flags); none:
  // empty parameters.
  std::function<kxtypes::regparm::RegistrationParameters()> registration{};
  // The settings cells: the scripts' GetTableValue and, at Init, the NotSendTag1212 setting.
  // None: every cell reads empty, the setting off.
  TablesReader tables{};
  // The register's serial number: it chooses the version text of tag 1188.
  std::string serialNumber{};
};

// Loads the dictionary: checks each entry (a bad one is logged at error level and left out),
// attaches its scripts, marks 1212 NoStore everywhere when the NotSendTag1212 setting is on,
// chooses the register's version text (tag 1188) and logs the format's version values. A
// dictionary that cannot be read or parsed stops the process (log at fatal level, exit 2).
void Init(const std::string& versionString, bool aDumpDocs, const FFDVersion& fnDocumentFormat,
          ScriptInputs inputs = {});

namespace detail {
// The bounds of one script run, runs inside it included: the memory it may hold (the
// interpreter's and what the host makes for the run), the virtual machine instructions it may
// execute (counted in steps of 1,000, the C work it causes counted with them) and the time it
// may take, read on `clock` (the running thread's processor time when null). A run past any of
// them fails its tag. Changed only by tests and benchmarks.
//
// Memory and instructions are the bounds a runaway script meets; the deadline stands behind
// them, far above what the shipped scripts take on the board's processor (the item script
// good.ank with twelve children took 1.5 ms in a fresh interpreter and 0.6 ms in a session
// under qemu-arm, at most 3.3 ms; the first run of a process, which compiles the scripts,
// 21 to 40 ms; a loop up to the instruction bound 35 ms, a run that fills its budget 130 ms).
struct ScriptLimits {
  std::size_t memoryBytes = std::size_t{4} << 20;
  std::uint64_t instructions = 1'000'000;
  std::chrono::milliseconds deadline{1000};
  const platform::Clock* clock = nullptr;
};
ScriptLimits& scriptLimits();

// The compiled-in files (generated by kx_embed, see CMakeLists.txt).
std::span<const platform::EmbeddedFile> EmbeddedFiles();

// The entries of a dictionary text, read straight from the parser's events with the rules of
// platform/json_decode.h (what platform::FromJSON<std::vector<TagEntry>> gives, without building
// the parsed document first). Errors: the parse error, or the first value of a wrong kind.
// Each entry's Type is set from its type text.
[[nodiscard]] platform::Result<std::vector<TagEntry>> ReadDictionary(std::string_view text);

// Init's loading of the dictionary text: parses it (the parse error is returned), installs the
// format functions, checks each entry and stores those that pass in TagsDescription, then the
// "ERROR" pseudo-entry. Entries already there stay unless replaced.
[[nodiscard]] platform::Status LoadDictionary(std::string_view text, bool notSendTag1212);
}  // namespace detail

// What Init chose and kept.
bool DumpDocs();
const std::string& Tag1188Version();
std::uint8_t Tag1209Value();
std::uint8_t Tag1189Value();
const ScriptInputs& Inputs();

}  // namespace fn::tags
