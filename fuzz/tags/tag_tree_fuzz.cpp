// Tag trees decoded from whatever an archived document might hold. The input is a mode byte
// and then:
//   mode bit 0 clear: a document
//     bytes 1..2  the document type (selector, below)
//     the rest    its top-level values, as records
//     (mode bit 2 set: a registration report, decoded by its format; the document type is
//     then 1 and no selector is read, and mode bits 3.. choose the type the drive marked it
//     with)
//   mode bit 0 set: one value decoded on its own
//     bytes 1..2  its tag number (selector)
//     the rest    its data: as it is when mode bit 1 is set, else records written out as
//                 nested values
// A record is a tag selector (2 bytes) and a length byte L:
//   L < 0xF0          L bytes of data (fewer when the input ends first)
//   0xF0 <= L < 0xF8  a 16-bit length (little-endian) follows, then that many bytes of data
//   L >= 0xF8         nested: L - 0xF7 records follow, written out as nested values
// Within written-out values the length field is the record's declared length, so a record
// cut short by the end of the input declares more than it carries.
//
// A document-type selector (d0, d1): d0 < 0xC0 a real document type by d1, d0 < 0xE0 any
// number the dictionary knows by d1, else the number d1 + 256 * (d0 & 0x1F). A tag selector
// (t0, t1): t0 < 0x40 a container number by t1, t0 < 0xA0 a number the enclosing document or
// container lists by t1 (any dictionary number when it lists none), t0 < 0xD0 any dictionary
// number by t1, t0 < 0xE0 the number t1 + 256 * (t0 & 0x0F), else t0 + 256 * t1.
//
// Every tree is walked and checked: node types and values, parent and root links, child lists,
// where error tags may sit, what IsError reports, the number of nodes and their depth; every
// top-level value is also decoded on its own and compared with what the document kept (so
// each value is decoded twice), and a single value is decoded twice.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../fuzz_check.h"
#include "../fuzz_reader.h"
#include "fiscal_store/archive.h"
#include "fiscal_store/tlv/tlv.h"
#include "fn/tags/report.h"
#include "fn/tags/tags.h"
#include "platform/log.h"

namespace {

namespace tags = fn::tags;
using Bytes = std::vector<std::uint8_t>;

// Containers read their children to this depth; a container one level deeper is refused.
constexpr int kMaxNesting = 32;
// The input grammar nests a little deeper than the decoder follows.
constexpr int kMaxRecordDepth = kMaxNesting + 4;

constexpr std::uint16_t kDocTypes[] = {1, 11, 2, 21, 3, 31, 4, 41, 5, 6, 7};

struct Numbers {
  std::vector<std::uint16_t> known;       // every dictionary number, in order
  std::vector<std::uint16_t> containers;  // those of type "stlv"
};

const Numbers& numbers() {
  static const Numbers n = [] {
    platform::log::SetLevel(platform::log::Level::Panic);
    tags::Init("1.0", false, "v1_05");
    Numbers r;
    for (const auto& [id, entry] : tags::TagsDescription) {
      r.known.push_back(static_cast<std::uint16_t>(id));
      if (entry.TagType == "stlv") r.containers.push_back(static_cast<std::uint16_t>(id));
    }
    std::sort(r.known.begin(), r.known.end());
    std::sort(r.containers.begin(), r.containers.end());
    FUZZ_CHECK(!r.containers.empty());
    return r;
  }();
  return n;
}

using Reader = FuzzReader;

std::uint16_t docType(Reader& in) {
  const std::uint8_t d0 = in.byte();
  const std::uint8_t d1 = in.byte();
  const auto& known = numbers().known;
  if (d0 < 0xC0) return kDocTypes[d1 % std::size(kDocTypes)];
  if (d0 < 0xE0) return known[d1 % known.size()];
  return static_cast<std::uint16_t>(d1 | ((d0 & 0x1F) << 8));
}

// `parent`: the number of the enclosing document or container, if any.
std::uint16_t tagNumber(Reader& in, std::optional<std::uint16_t> parent) {
  const std::uint8_t t0 = in.byte();
  const std::uint8_t t1 = in.byte();
  const auto& n = numbers();
  if (t0 < 0x40) return n.containers[t1 % n.containers.size()];
  if (t0 < 0xA0 && parent) {
    const tags::tagsDocList& listed = tags::Lookup(*parent).TagIDs;
    if (!listed.empty()) return listed[t1 % listed.size()].TagID.Uint16();
  }
  if (t0 < 0xD0) return n.known[t1 % n.known.size()];
  if (t0 < 0xE0) return static_cast<std::uint16_t>(t1 | ((t0 & 0x0F) << 8));
  return static_cast<std::uint16_t>(t0 | (t1 << 8));
}

void putUint16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

Bytes writeRecords(Reader& in, int count, int depth, std::uint16_t parent);

fiscal_store::TLVGeneric record(Reader& in, int depth, std::uint16_t parent) {
  fiscal_store::TLVGeneric tlv;
  tlv.Tag = tagNumber(in, parent);
  const std::uint8_t l = in.byte();
  if (l < 0xF0) {
    tlv.Len = l;
    tlv.Data = in.take(l);
  } else if (l < 0xF8) {
    const std::uint8_t lo = in.byte();
    tlv.Len = static_cast<std::uint16_t>(lo | (in.byte() << 8));
    tlv.Data = in.take(tlv.Len);
  } else {
    if (depth < kMaxRecordDepth) tlv.Data = writeRecords(in, l - 0xF7, depth + 1, tlv.Tag);
    tlv.Data.resize(std::min<std::size_t>(tlv.Data.size(), 0xFFFF));
    tlv.Len = static_cast<std::uint16_t>(tlv.Data.size());
  }
  return tlv;
}

// `count` records (fewer when the input ends) as the wire form of nested values.
Bytes writeRecords(Reader& in, int count, int depth, std::uint16_t parent) {
  Bytes out;
  for (int i = 0; i < count && !in.empty(); ++i) {
    const auto tlv = record(in, depth, parent);
    putUint16(out, tlv.Tag);
    putUint16(out, tlv.Len);
    out.insert(out.end(), tlv.Data.begin(), tlv.Data.end());
  }
  return out;
}

bool holdsTypedValue(const tags::Tag& t) {
  const auto& v = t.Value;
  const std::string& type = t.Entry().TagType;
  if (type == "byte") return std::holds_alternative<std::uint8_t>(v);
  if (type == "uint16") return std::holds_alternative<std::uint16_t>(v);
  if (type == "uint32") return std::holds_alternative<std::uint32_t>(v);
  if (type == "unixtime") {
    auto* tp = std::get_if<tags::TimePoint>(&v);
    return tp && *tp == std::chrono::floor<std::chrono::minutes>(*tp);
  }
  if (type == "string") return std::holds_alternative<std::string>(v);
  if (type == "byte[]") return std::holds_alternative<Bytes>(v);
  if (type == "money") return std::holds_alternative<kxtypes::fixed::Money>(v);
  if (type == "qty") return std::holds_alternative<kxtypes::fixed::Quantity>(v);
  if (type == "rate") return std::holds_alternative<kxtypes::fixed::DiscountMarkupRate>(v);
  if (type == "stlv") return std::holds_alternative<tags::TagList>(v);
  if (type == "error") return std::holds_alternative<platform::Error>(v);
  return false;
}

struct TreeFacts {
  std::size_t nodes = 0;
  const tags::Tag* firstError = nullptr;  // depth first, in order
};

// Walks the tree without recursion; stops the run on the first broken rule. Error tags may sit
// no deeper than `errorDepth`, nodes no deeper than `maxDepth`, and there are at most
// `maxNodes` of them.
TreeFacts checkTree(const tags::TagPtr& root, std::size_t maxNodes, int maxDepth, int errorDepth) {
  FUZZ_CHECK(root != nullptr);
  FUZZ_CHECK(root->Parent.lock() == nullptr && root->Top.lock() == nullptr);
  TreeFacts facts;
  std::vector<const tags::Tag*> seen;
  std::vector<std::pair<const tags::Tag*, int>> stack{{root.get(), 0}};
  while (!stack.empty()) {
    const auto [t, depth] = stack.back();
    stack.pop_back();
    seen.push_back(t);
    FUZZ_CHECK(++facts.nodes <= maxNodes);
    FUZZ_CHECK(depth <= maxDepth);
    FUZZ_CHECK(holdsTypedValue(*t));
    if (t->Entry().TagType == "error") {
      FUZZ_CHECK(t->TagID() == 0);
      FUZZ_CHECK(depth <= errorDepth);
      if (!facts.firstError) facts.firstError = t;
      continue;
    }
    FUZZ_CHECK(t->TagID() != 0);
    const tags::TagEntry& entry = tags::Lookup(t->TagID());
    FUZZ_CHECK(t->Entry().TagType == entry.TagType);
    FUZZ_CHECK(t->Entry().TagIDs == entry.TagIDs);
    const tags::TagList& children = t->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const tags::TagPtr& child = *it;
      FUZZ_CHECK(child != nullptr);
      FUZZ_CHECK(child->Parent.lock().get() == t);
      // Trees from the archive grow from the leaves up: each container was the root when its
      // children were appended.
      FUZZ_CHECK(child->Top.lock().get() == t);
      FUZZ_CHECK(child->TagID() == 0 || tags::findTagInDocList(child->TagID(), t->Entry().TagIDs));
      stack.emplace_back(child.get(), depth + 1);
    }
  }
  // No node is reached twice: the tree neither shares a node nor loops (a loop would also run
  // past the node limit above).
  std::sort(seen.begin(), seen.end());
  FUZZ_CHECK(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
  const auto err = root->IsError();
  FUZZ_CHECK(err.has_value() == (facts.firstError != nullptr));
  if (err) FUZZ_CHECK(*err == std::get<platform::Error>(facts.firstError->Value));
  return facts;
}

std::string errorText(const tags::TagPtr& t) {
  const auto err = t->IsError();
  return err ? err->Message() : std::string();
}

std::uint32_t le(const Bytes& d) {
  std::uint32_t v = 0;
  for (std::size_t i = d.size(); i-- > 0;) v = (v << 8) | d[i];
  return v;
}

// One value decoded on its own: a tree of at most one node per 4 bytes of nested data, errors
// only at the root (a container with a bad child fails as a whole), and for the fixed-size
// kinds exactly the value of the bytes or a length error. With `twice` it is decoded again and
// must come out the same.
tags::TagPtr checkValue(const fiscal_store::TLVGeneric& tlv, bool twice) {
  const tags::TagPtr t = tags::NewTagFromGeneric(tlv);
  const TreeFacts facts = checkTree(t, 1 + tlv.Data.size() / 4, kMaxNesting, 0);
  if (twice) {
    const tags::TagPtr again = tags::NewTagFromGeneric(tlv);
    FUZZ_CHECK(again != nullptr && errorText(again) == errorText(t));
    FUZZ_CHECK(checkTree(again, facts.nodes, kMaxNesting, 0).nodes == facts.nodes);
  }

  const std::string& type = tags::Lookup(tlv.Tag).TagType;
  const std::string number = std::to_string(tlv.Tag);
  if (t->Entry().TagType == "error") {
    const std::string& text = std::get<platform::Error>(t->Value).Message();
    FUZZ_CHECK(text.starts_with("Tag: " + number + ", error: "));
    if (type.empty()) FUZZ_CHECK(text == "Tag: " + number + ", error: Unknown type ");
  } else {
    FUZZ_CHECK(t->TagID() == tlv.Tag && t->Entry().TagType == type);
  }
  std::size_t size = 0;
  if (type == "byte") size = 1;
  if (type == "uint16") size = 2;
  if (type == "uint32" || type == "unixtime") size = 4;
  if (size != 0) {
    if (tlv.Data.size() != size) {
      FUZZ_CHECK(t->Entry().TagType == "error");
      FUZZ_CHECK(errorText(t) == "Tag: " + number + ", error: Tag " + number + " (" + type +
                                     ") length error. Expect " + std::to_string(size) + ", got " +
                                     std::to_string(tlv.Data.size()));
      return t;
    }
    const std::uint32_t v = le(tlv.Data);
    if (type == "byte") FUZZ_CHECK(std::get<std::uint8_t>(t->Value) == v);
    if (type == "uint16") FUZZ_CHECK(std::get<std::uint16_t>(t->Value) == v);
    if (type == "uint32") FUZZ_CHECK(std::get<std::uint32_t>(t->Value) == v);
    if (type == "unixtime") {
      const auto expected = std::chrono::floor<std::chrono::minutes>(
          tags::TimePoint(std::chrono::seconds(std::int64_t{v})));
      FUZZ_CHECK(std::get<tags::TimePoint>(t->Value) == expected);
    }
  }
  if (type == "byte[]") FUZZ_CHECK(std::get<Bytes>(t->Value) == tlv.Data);
  if (type == "string") FUZZ_CHECK(std::get<std::string>(t->Value).empty() == tlv.Data.empty());
  if (type == "stlv" && tlv.Data.empty()) FUZZ_CHECK(t->Children().empty());
  return t;
}

std::size_t countNodes(const tags::Tag& t) {
  std::size_t n = 1;
  for (const auto& child : t.Children()) n += countNodes(*child);
  return n;
}

void checkDocument(const fiscal_store::ArchiveDocument& arch) {
  // Each value decoded on its own: the document decodes the same bytes again, so what it
  // keeps of them must come out the same (that is the second decoding of every value).
  std::vector<tags::TagPtr> alone;
  std::size_t maxNodes = 1 + arch.Tlvs.size();
  for (const auto& tlv : arch.Tlvs) {
    alone.push_back(checkValue(tlv, false));
    maxNodes += tlv.Data.size() / 4;
  }

  const tags::TagPtr doc = tags::NewDocumentFromArchive(arch);
  checkTree(doc, maxNodes, kMaxNesting + 1, 1);

  const auto entry = tags::TagsDescription.find(arch.DocType);
  const bool container = entry != tags::TagsDescription.end() && entry->second.TagType == "stlv";
  if (!container) {
    FUZZ_CHECK(doc->Entry().TagType == "error");
    const tags::TagPtr again = tags::NewDocumentFromArchive(arch);
    FUZZ_CHECK(again != nullptr && errorText(again) == errorText(doc));
    return;
  }
  FUZZ_CHECK(doc->Entry().TagType == "stlv" && doc->TagID() == arch.DocType);
  // The document keeps, in order, each value decoded alone that is an error or that its
  // child list names; its error is the first of those errors.
  const tags::TagList& children = doc->Children();
  std::size_t i = 0;
  std::string firstError;
  for (const auto& t : alone) {
    if (t->Entry().TagType != "error" && !tags::findTagInDocList(t->TagID(), doc->Entry().TagIDs))
      continue;
    FUZZ_CHECK(i < children.size());
    const tags::Tag& kept = *children[i++];
    FUZZ_CHECK(kept.TagID() == t->TagID() && kept.Entry().TagType == t->Entry().TagType);
    FUZZ_CHECK(countNodes(kept) == countNodes(*t));
    if (t->Entry().TagType == "error") {
      FUZZ_CHECK(std::get<platform::Error>(kept.Value) == std::get<platform::Error>(t->Value));
      if (firstError.empty()) firstError = errorText(t);
    }
  }
  FUZZ_CHECK(i == children.size());
  FUZZ_CHECK(errorText(doc) == firstError);
}

// A registration report decoded by its format: the same result twice; on success every value
// decoded in order (a tag no format knows as its bytes, and named), a format that is read,
// the document of a report with no error in it, and no node deeper than the values allow.
void checkReport(const fiscal_store::ArchiveDocument& arch) {
  auto r = tags::DecodeRegistrationReport(arch);
  auto again = tags::DecodeRegistrationReport(arch);
  FUZZ_CHECK(r.has_value() == again.has_value());
  if (!r) {
    FUZZ_CHECK(!r.error().Message().empty());
    FUZZ_CHECK(r.error().Message() == again.error().Message());
    return;
  }
  FUZZ_CHECK(r->Version == tags::kFormat105 || r->Version == tags::kFormat11 ||
             r->Version == tags::kFormat12);
  const auto version =
      std::find_if(arch.Tlvs.begin(), arch.Tlvs.end(), [](const auto& t) { return t.Tag == 1209; });
  if (version == arch.Tlvs.end()) {
    FUZZ_CHECK(r->Version == tags::kFormat105);
    FUZZ_CHECK(arch.MarkedType != 0x41 && arch.MarkedType != 0x4B);
  } else {
    FUZZ_CHECK(version->Data == Bytes{r->Version});
  }
  FUZZ_CHECK(r->Values.size() == arch.Tlvs.size());
  std::size_t unknown = 0, maxNodes = 1 + arch.Tlvs.size();
  for (std::size_t i = 0; i < arch.Tlvs.size(); ++i) {
    const auto& v = r->Values[i];
    FUZZ_CHECK(v != nullptr && v->TagID() == arch.Tlvs[i].Tag && !v->IsError());
    maxNodes += arch.Tlvs[i].Data.size() / 4;
    if (tags::ReportEntry(r->Version, arch.Tlvs[i].Tag) != nullptr) continue;
    FUZZ_CHECK(unknown < r->Unknown.size());
    FUZZ_CHECK(r->Unknown[unknown].Tag == arch.Tlvs[i].Tag);
    FUZZ_CHECK(r->Unknown[unknown].Length == arch.Tlvs[i].Data.size());
    FUZZ_CHECK(std::get<Bytes>(v->Value) == arch.Tlvs[i].Data);
    ++unknown;
  }
  FUZZ_CHECK(unknown == r->Unknown.size());
  const tags::TagPtr& doc = r->Document;
  FUZZ_CHECK(doc != nullptr && !doc->IsError());
  FUZZ_CHECK(doc->TagID() == 1 || doc->TagID() == 11);
  std::size_t nodes = 0;
  std::vector<std::pair<const tags::Tag*, int>> stack{{doc.get(), 0}};
  while (!stack.empty()) {
    const auto [t, depth] = stack.back();
    stack.pop_back();
    FUZZ_CHECK(++nodes <= maxNodes && depth <= kMaxNesting + 1);
    for (const auto& child : t->Children()) {
      FUZZ_CHECK(child != nullptr && child->Parent.lock().get() == t);
      stack.emplace_back(child.get(), depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)numbers();
  if (size < 3) return 0;
  Reader in(std::span<const std::uint8_t>(data, size));
  const std::uint8_t mode = in.byte();
  if (mode & 1) {
    fiscal_store::TLVGeneric tlv;
    tlv.Tag = tagNumber(in, std::nullopt);
    tlv.Data = (mode & 2) ? in.rest() : writeRecords(in, 1 << 30, 1, tlv.Tag);
    tlv.Data.resize(std::min<std::size_t>(tlv.Data.size(), 0xFFFF));
    tlv.Len = static_cast<std::uint16_t>(tlv.Data.size());
    checkValue(tlv, true);
    return 0;
  }
  fiscal_store::ArchiveDocument arch;
  if (mode & 4) {
    // A registration report: its values as records of document 1, the type the drive marked it
    // with by the mode's upper bits.
    constexpr std::uint16_t kMarks[] = {0, 1, 11, 0x41, 0x4B, 0x42};
    arch.DocType = 1;
    arch.MarkedType = kMarks[(mode >> 3) % std::size(kMarks)];
    while (!in.empty()) arch.Tlvs.push_back(record(in, 0, arch.DocType));
    checkReport(arch);
    return 0;
  }
  arch.DocType = docType(in);
  while (!in.empty()) arch.Tlvs.push_back(record(in, 0, arch.DocType));
  checkDocument(arch);
  return 0;
}
