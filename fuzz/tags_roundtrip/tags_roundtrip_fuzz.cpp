// Tag trees built from values (newTag), encoded with TLV() and read back: every child the
// dictionary stores comes back, in order, holding the value it was built from as the wire form
// can carry it. The input is:
//   byte 0      the document: a container of the dictionary, by the byte
//   the rest    its children, as records, until the input ends (at most kMaxTopChildren
//               records, kMaxNodes nodes in all; what is left is not read)
// A record is a selector byte s (the child is entry s mod n of the container's child list), a
// kind byte k, then the value's bytes, by the child's type:
//   "stlv"      k mod 8 nested records (none below kMaxDepth)
//   any other   k = 0xFF: a value of the wrong kind (the child becomes an error tag); else
//   "byte"      k mod 4 = 0: a boolean (bit 2 of k), else the next byte
//   "uint16", "uint32"  2 or 4 bytes, little-endian
//   "unixtime"  by k mod 4 the seconds of: any 4 bytes; the minutes around 2038-01-19; a recent
//               date; the last hours before 2106. Bit 4 of k: a local clock reading instead of a
//               time point; bit 5: a fraction of a second added
//   "string"    k < 0xC0: k mod 48 characters, else (k - 0xBF) * 8 characters, one per byte
//               (see character)
//   "byte[]"    k mod 48 bytes
//   "money"     a count of kopecks of k mod 9 bytes, little-endian (8 bytes may be negative)
//   "qty"       by k mod 8: that many places (0..5), the places in the next byte (6), or a
//               positive exponent 1..3 (7); then a byte count n mod 8 and n bytes of digits
// Missing input bytes read as 0.
//
// Besides the round trip: a tree holds an error tag exactly when a wrong kind was given, the
// encoding never holds one, and two trees built from the same input encode, render and check
// alike.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../fuzz_check.h"
#include "../fuzz_reader.h"
#include "fiscal_store/tlv/tlv.h"
#include "fiscal_store/tlv/tlv_stream.h"
#include "fn/tags/tags.h"
#include "platform/decimal.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace {

namespace tags = fn::tags;
using Bytes = std::vector<std::uint8_t>;
using kxtypes::fixed::Money;
using kxtypes::fixed::Quantity;

// Trees stay about the size of a real receipt: rendering and checking run the scripts of each
// tag that has them, and bigger trees only slow the run down.
constexpr int kMaxDepth = 4;
constexpr int kMaxTopChildren = 32;
constexpr std::size_t kMaxNodes = 64;

const std::vector<std::uint16_t>& containers() {
  static const std::vector<std::uint16_t> list = [] {
    platform::log::SetLevel(platform::log::Level::Panic);
    tags::Init("3.5.66", false, fn::tags::common::kV1_05);
    tags::detail::scriptLimits() = {256 * 1024, 100000};
    std::vector<std::uint16_t> r;
    for (const auto& [id, entry] : tags::TagsDescription) {
      if (id != 0 && entry.TagType == "stlv") r.push_back(static_cast<std::uint16_t>(id));
    }
    std::sort(r.begin(), r.end());
    FUZZ_CHECK(!r.empty());
    return r;
  }();
  return list;
}

using Reader = FuzzReader;

// One character of a text and what comes back of it through CP866: itself, or a blank for a
// character the code page lacks (and for U+001A, whose byte is the substitution byte).
struct Character {
  std::string text;
  std::string back;
};

Character character(std::uint8_t b) {
  static const std::pair<std::string_view, bool> kOthers[] = {
      {"Ё", true},       {"ё", true},      {"№", true},  {"°", true},    {"·", true},
      {"\u00A0", true},  {"░", true},      {"╬", true},  {"■", true},    {"Ї", true},
      {"ў", true},       {"\t", true},     {"\n", true}, {"\x7f", true}, {"\x00", true},
      {"\x1a", false},   {"«", false},     {"»", false}, {"€", false},   {"“", false},
      {"”", false},      {"é", false},     {"ß", false}, {"😀", false},  {"Ω", false},
      {"™", false},      {"—", false},     {"і", false}, {"ґ", false},   {"\u2028", false},
      {"\uFFFD", false}, {"\u0301", false}};
  if (b < 0x60) {
    const std::string c(1, static_cast<char>(0x20 + b));  // printable ASCII
    return {c, c};
  }
  if (b < 0xA0) {  // А..я
    std::string c;
    platform::utf8::Append(c, static_cast<char32_t>(0x0410 + (b - 0x60)));
    return {c, c};
  }
  const auto& [text, kept] = kOthers[(b - 0xA0) % std::size(kOthers)];
  const std::string c(text.empty() ? std::string(1, '\0') : std::string(text));
  return {c, kept ? c : std::string(" ")};
}

// What a text tag of `entry` reads back as, from the characters that come back of its text:
// cut to the entry's length, and for a fixed-length entry padded with blanks to it.
std::string textBack(const std::vector<std::string>& chars, const tags::TagEntry& entry) {
  const std::size_t length = static_cast<std::size_t>(std::max(entry.Length, 0));
  std::string out;
  for (std::size_t i = 0; i < chars.size() && i < length; ++i) out += chars[i];
  if (entry.Fix) out.append(length - std::min(length, chars.size()), ' ');
  return out;
}

// A tree under construction: what each text must read back as, and whether an error tag was
// asked for.
struct Build {
  std::map<const tags::Tag*, std::string> textBack;
  bool wrongKind = false;
  std::size_t nodes = 0;
};

tags::TimePoint secondsToTime(std::int64_t s) {
  return tags::TimePoint(
      std::chrono::duration_cast<tags::TimePoint::duration>(std::chrono::seconds(s)));
}

tags::TagPtr child(Reader& in, std::uint16_t id, int depth, Build& b);

tags::TagPtr container(Reader& in, std::uint16_t id, int count, int depth, Build& b) {
  const tags::tagsDocList& list = tags::Lookup(id).TagIDs;
  std::vector<tags::TagArg> children;
  for (int i = 0; i < count && !in.empty() && !list.empty() && b.nodes < kMaxNodes; ++i) {
    const std::uint16_t childId = list[in.byte() % list.size()].TagID.Uint16();
    children.emplace_back(child(in, childId, depth + 1, b));
  }
  ++b.nodes;
  return tags::newTag(id, std::move(children), false);
}

tags::TagPtr child(Reader& in, std::uint16_t id, int depth, Build& b) {
  const tags::TagEntry& entry = tags::Lookup(id);
  const std::string& type = entry.TagType;
  const std::uint8_t k = in.byte();
  if (type == "stlv") return container(in, id, depth < kMaxDepth ? k % 8 : 0, depth, b);
  ++b.nodes;
  if (k == 0xFF) {
    b.wrongKind = true;
    return tags::newTag(id, {int{k}}, false);
  }
  if (type == "byte") {
    if (k % 4 == 0) return tags::newTag(id, {(k & 4) != 0}, false);
    return tags::newTag(id, {in.byte()}, false);
  }
  if (type == "uint16") return tags::newTag(id, {static_cast<std::uint16_t>(in.le(2))}, false);
  if (type == "uint32") return tags::newTag(id, {static_cast<std::uint32_t>(in.le(4))}, false);
  if (type == "unixtime") {
    std::int64_t s = 0;
    switch (k % 4) {
      case 0:
        s = static_cast<std::int64_t>(in.le(4));
        break;
      case 1:
        s = 0x7FFFFFFFLL - 3600 + static_cast<std::int64_t>(in.le(2) % 7200);
        break;
      case 2:
        s = 1'700'000'000LL + static_cast<std::int64_t>(in.le(4) % 200'000'000);
        break;
      default:
        s = 0xFFFFFFFFLL - static_cast<std::int64_t>(in.le(2));
        break;
    }
    auto t = secondsToTime(s);
    if (k & 0x20) t += std::chrono::milliseconds(1 + in.byte() * 3);
    if (k & 0x10) return tags::newTag(id, {tags::LocalTime(t.time_since_epoch())}, false);
    return tags::newTag(id, {t}, false);
  }
  if (type == "string") {
    const std::size_t n = k < 0xC0 ? k % 48 : std::size_t{k - 0xBFu} * 8;
    std::string text;
    std::vector<std::string> back;
    for (std::size_t i = 0; i < n; ++i) {
      Character c = character(in.byte());
      text += c.text;
      back.push_back(std::move(c.back));
    }
    tags::TagPtr t = tags::newTag(id, {text}, false);
    b.textBack[t.get()] = textBack(back, entry);
    return t;
  }
  if (type == "byte[]") {
    Bytes bytes(k % 48);
    for (auto& x : bytes) x = in.byte();
    return tags::newTag(id, {bytes}, false);
  }
  if (type == "money") return tags::newTag(id, {Money(in.le(k % 9))}, false);
  if (type == "qty") {
    std::int32_t exponent = 0;
    if (k % 8 < 6) {
      exponent = -(k % 8);
    } else if (k % 8 == 6) {
      exponent = -in.byte();
    } else {
      exponent = 1 + (k >> 3) % 3;
    }
    const int n = in.byte() % 8;
    std::uint64_t digits = in.le(n);
    // Digits that still fit 63 bits once a positive exponent is written out.
    if (exponent > 0) digits &= (std::uint64_t{1} << 53) - 1;
    const platform::Decimal d(platform::Decimal::FromUint(digits).Mantissa(), exponent);
    auto q = kxtypes::fixed::NewQuantityFromDecimal(d);
    FUZZ_CHECK(q.has_value());
    return tags::newTag(id, {*q}, false);
  }
  // No type without a value above: every entry of the dictionary has one of them.
  FUZZ_CHECK(false);
  return nullptr;
}

tags::TagPtr buildTree(std::span<const std::uint8_t> data, Build& b) {
  Reader in(data);
  const auto& list = containers();
  const std::uint16_t doc = list[in.byte() % list.size()];
  return container(in, doc, kMaxTopChildren, 0, b);
}

// The values written one after another in `data`, which they must fill exactly.
std::vector<fiscal_store::TLVGeneric> splitValues(std::span<const std::uint8_t> data) {
  auto values = fiscal_store::ReadTLVStream(data);
  FUZZ_CHECK(values.has_value());
  return std::move(*values);
}

bool holdsError(const tags::Tag& t) {
  if (t.Entry().TagType == "error") return true;
  for (const auto& c : t.Children()) {
    if (holdsError(*c)) return true;
  }
  return false;
}

// The children of `t` that its encoding holds, in tree order.
std::vector<const tags::Tag*> storedChildren(const tags::Tag& t) {
  std::vector<const tags::Tag*> out;
  for (const auto& c : t.Children()) {
    const auto entry = tags::findTagInDocList(c->TagID(), t.Entry().TagIDs);
    if (entry && !entry->NoStore && !c->Entry().Deprecated) out.push_back(c.get());
  }
  return out;
}

// The seconds of a time point, which TLV() writes.
std::int64_t secondsOf(const tags::TimePoint& t) {
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// `back` (read back from the encoding) holds what `built` held, as the wire form carries it.
void checkSame(const tags::Tag& built, const tags::Tag& back, const Build& b) {
  FUZZ_CHECK(back.Entry().TagType != "error");
  FUZZ_CHECK(back.TagID() == built.TagID() && back.Entry().TagType == built.Entry().TagType);
  const std::string& type = built.Entry().TagType;
  if (type == "stlv") {
    const auto stored = storedChildren(built);
    const auto& children = back.Children();
    FUZZ_CHECK(children.size() == stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) checkSame(*stored[i], *children[i], b);
    return;
  }
  const auto& v = built.Value;
  const auto& w = back.Value;
  if (type == "byte") FUZZ_CHECK(std::get<std::uint8_t>(v) == std::get<std::uint8_t>(w));
  if (type == "uint16") FUZZ_CHECK(std::get<std::uint16_t>(v) == std::get<std::uint16_t>(w));
  if (type == "uint32") FUZZ_CHECK(std::get<std::uint32_t>(v) == std::get<std::uint32_t>(w));
  if (type == "unixtime") {
    const auto& t = std::get<tags::TimePoint>(v);
    // Built from a time: whole minutes, within the 32 bits the drive keeps.
    FUZZ_CHECK(secondsOf(t) % 60 == 0 && secondsOf(t) >= 0 && secondsOf(t) <= 0xFFFFFFFFLL);
    FUZZ_CHECK(t == std::get<tags::TimePoint>(w));
  }
  if (type == "string") {
    FUZZ_CHECK(b.textBack.contains(&built));
    FUZZ_CHECK(std::get<std::string>(w) == b.textBack.at(&built));
  }
  if (type == "byte[]") {
    FUZZ_CHECK(std::get<Bytes>(v) == std::get<Bytes>(w));
  }
  if (type == "money") FUZZ_CHECK(std::get<Money>(v) == std::get<Money>(w));
  if (type == "qty") {
    const platform::Decimal& q = std::get<Quantity>(v).Decimal();
    const platform::Decimal& r = std::get<Quantity>(w).Decimal();
    FUZZ_CHECK(q == r);
    // The places come back, except for zero (written 00 00) and whole numbers written out
    // from a positive exponent.
    const std::int32_t places = q.IsZero() || q.Exponent() > 0 ? 0 : q.Exponent();
    FUZZ_CHECK(r.Exponent() == places);
  }
}

Bytes encode(const tags::Tag& t) {
  const fiscal_store::TLVRef tlv = t.TLV();
  FUZZ_CHECK(tlv != nullptr);
  return tlv->ToByteArray();
}

std::string checkText(tags::Tag& t) {
  const auto st = t.Check();
  return st ? std::string("ok") : "error: " + st.error().Message();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)containers();
  if (size < 1) return 0;
  // The checks and renderings of one input share a session, as those of one document do in
  // the register, instead of each Check and Render opening interpreters of its own. The
  // session ends with the input: no interpreter, nor its garbage, outlives it, so each input
  // runs as it would alone (and libFuzzer's leak check sees every input free what it took).
  const tags::ScriptSession session;
  const std::span<const std::uint8_t> input(data, size);
  Build build;
  const tags::TagPtr tree = buildTree(input, build);
  FUZZ_CHECK(tree != nullptr && tree->Entry().TagType == "stlv");
  FUZZ_CHECK(holdsError(*tree) == build.wrongKind);
  FUZZ_CHECK(tree->IsError().has_value() == build.wrongKind);

  const Bytes bytes = encode(*tree);
  FUZZ_CHECK(bytes.size() <= 4 + 0xFFFF);
  const auto top = splitValues(bytes);
  FUZZ_CHECK(top.size() == 1 && top[0].Tag == tree->TagID().Uint16());
  const auto members = splitValues(top[0].Data);
  const auto stored = storedChildren(*tree);
  FUZZ_CHECK(members.size() == stored.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const tags::TagPtr back = tags::NewTagFromGeneric(members[i]);
    FUZZ_CHECK(!back->IsError());
    checkSame(*stored[i], *back, build);
  }

  // A second tree from the same input: the same encoding, rendering and verdict.
  Build again;
  const tags::TagPtr twin = buildTree(input, again);
  FUZZ_CHECK(encode(*twin) == bytes);
  const auto copy = std::make_shared<tags::Tag>(*tree);
  const auto twinCopy = std::make_shared<tags::Tag>(*twin);
  const std::string verdict = checkText(*copy);
  FUZZ_CHECK(verdict == checkText(*twinCopy));
  if (build.wrongKind) FUZZ_CHECK(verdict == "error: " + tree->IsError()->Message());
  FUZZ_CHECK(copy->Render() == twinCopy->Render());
  return 0;
}
