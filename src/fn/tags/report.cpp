// Registration reports of formats 1.05, 1.1 and 1.2 decoded into trees (see report.h).
#include "fn/tags/report.h"

#include <fmt/format.h>

#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "fn/tags/type_ops.h"
#include "platform/json_decode.h"
#include "platform/log.h"

namespace fn::tags {
namespace {

constexpr std::string_view kReportsFile = "tags/reports/registration_reports.json";

// The opening answer's marks of a report type: the 1.05 codes and the codes some drives give
// 1.1 and 1.2 reports.
constexpr std::uint16_t kMarkedRegistration = 1;
constexpr std::uint16_t kMarkedReregistration = 11;
// The two newer marks are the 1.05 codes with 0x40 added: 1 + 0x40 = 0x41 and 11 + 0x40 = 0x4B.
constexpr std::uint16_t kMarkedRegistrationNew = 0x41;
constexpr std::uint16_t kMarkedReregistrationNew = 0x4B;

constexpr TagID kVersionTag = 1209;
constexpr TagID kReasonCodeTag = 1101;  // 1.05: one value per reason
constexpr TagID kReasonBitsTag = 1205;  // 1.1 and 1.2: the reasons as bits
constexpr TagID kRegistrationDoc = 1;
constexpr TagID kReregistrationDoc = 11;

// One format's documents: its registration report (1) and re-registration report (11).
struct FormatData {
  int version = 0;
  std::vector<TagEntry> documents;
};

// The file: the tags the later formats add, the names of the bits of the bit-list tags, and
// each format's documents.
struct ReportsData {
  std::vector<TagEntry> tags;
  // Keyed first by tag number, then by bit number counted from 0 at the lowest bit; NamedBits
  // looks names up in that order.
  std::map<int, std::map<int, std::string>> bits;
  std::vector<FormatData> formats;
};

}  // namespace
}  // namespace fn::tags

// A specialization of a platform template cannot be written inside fn::tags, so that namespace is
// closed here and reopened below. Both specializations must stand before load, whose FromJSON call
// needs them.
template <>
struct platform::RecordFields<fn::tags::FormatData> {
  using R = fn::tags::FormatData;
  static constexpr auto fields =
      std::tuple{Field("version", &R::version), Field("documents", &R::documents)};
};

template <>
struct platform::RecordFields<fn::tags::ReportsData> {
  using R = fn::tags::ReportsData;
  static constexpr auto fields =
      std::tuple{Field("tags", &R::tags), Field("bits", &R::bits), Field("formats", &R::formats)};
};

namespace fn::tags {
namespace {

// The file as read, never changed afterwards (nodes point to its entries).
struct Loaded {
  ReportsData data;
  // The pointers lead into data.tags. Moving a Loaded keeps them good, since a moved vector keeps
  // its elements in place; copying one, or growing data.tags after the index is built, would leave
  // them pointing to the wrong storage.
  std::unordered_map<std::int32_t, const TagEntry*> tags;
  std::string error;  // why the file could not be used; empty when it could

  // Null when the file has no such format, which is an error for DecodeRegistrationReport except
  // under 1.05.
  const FormatData* format(std::uint8_t version) const {
    for (const auto& f : data.formats) {
      if (f.version == version) return &f;
    }
    return nullptr;
  }
};

// What is wrong with one entry, as the dictionary's loader would refuse it.
std::string entryProblem(const TagEntry& e) {
  // Type is derived from the TagType text, so this check means something only after load has
  // called SetType on the entry. The message quotes the text as the file gave it.
  if (e.Type == Type::None || e.Type == Type::Unknown) {
    return fmt::format("тег {}: тип '{}'", int{e.TagID}, e.TagType);
  }
  if (e.Length <= 0) return fmt::format("тег {}: длина {}", int{e.TagID}, e.Length);
  if (e.Format.empty()) return fmt::format("тег {}: нет формата", int{e.TagID});
  return {};
}

// Never throws the failure at the caller: it is left in `error`. An entry refused late leaves
// `data` filled but `tags` empty, so users of the tree must look at `error` first.
Loaded load() {
  Loaded out;
  auto text = Asset(kReportsFile);
  if (!text) {
    out.error = text.error().Message();
    return out;
  }
  auto data = platform::FromJSON<ReportsData>(*text);
  if (!data) {
    out.error = fmt::format("{}: {}", kReportsFile, data.error().Message());
    return out;
  }
  out.data = std::move(*data);
  // Collected only after the data has reached its final place in `out`; pointers to the elements
  // let tags and documents go through one loop that also changes them.
  std::vector<TagEntry*> entries;
  for (auto& t : out.data.tags) entries.push_back(&t);
  for (auto& f : out.data.formats) {
    for (auto& d : f.documents) entries.push_back(&d);
  }
  for (TagEntry* e : entries) {
    detail::SetType(*e, e->TagType);
    if (auto problem = entryProblem(*e); !problem.empty()) {
      out.error = fmt::format("{}: {}", kReportsFile, problem);
      return out;
    }
  }
  // With a tag listed twice emplace keeps the first entry.
  for (const auto& t : out.data.tags) out.tags.emplace(t.TagID, &t);
  return out;
}

// The static is initialized once, even with several threads arriving together. A failure is kept
// as well: the file is not tried again while the process runs.
const Loaded& loaded() {
  static const Loaded data = load();
  return data;
}

const TagEntry* dictionaryEntry(TagID id) {
  auto it = TagsDescription.find(id);
  return it == TagsDescription.end() ? nullptr : &it->second;
}

// The first value in the drive's order wins when a tag repeats. The pointer leads into `arch` and
// lasts no longer than its list of values.
const fiscal_store::TLVGeneric* firstValue(const fiscal_store::ArchiveDocument& arch, TagID id) {
  for (const auto& tlv : arch.Tlvs) {
    if (tlv.Tag == id.Uint16()) return &tlv;
  }
  return nullptr;
}

// A known mark outranks the values: 0x41 gives Registration even if 1205 is present. With mark 0
// or an unknown one, 1101 or 1205 gives Reregistration, and without them the kind stays Unmarked;
// Registration is never inferred from values.
ReportKind kindOf(const fiscal_store::ArchiveDocument& arch) {
  switch (arch.MarkedType) {
    case kMarkedRegistration:
    case kMarkedRegistrationNew:
      return ReportKind::Registration;
    case kMarkedReregistration:
    case kMarkedReregistrationNew:
      return ReportKind::Reregistration;
    default:
      break;
  }
  if (arch.MarkedType != 0) {
    platform::log::Debugf("Registration report marked with type {}, taken as unmarked",
                          arch.MarkedType);
  }
  if (firstValue(arch, kReasonCodeTag) || firstValue(arch, kReasonBitsTag)) {
    return ReportKind::Reregistration;
  }
  return ReportKind::Unmarked;
}

}  // namespace

std::string FormatName(std::uint8_t version) {
  switch (version) {
    case kFormat105:
      return "1.05";
    case kFormat11:
      return "1.1";
    case kFormat12:
      return "1.2";
    default:
      return fmt::format("код {}", version);
  }
}

const TagEntry* ReportEntry(std::uint8_t version, TagID id) {
  // Under 1.05 the added tags are passed over, so a 1290 found only among them counts as unknown
  // in such a report.
  if (version != kFormat105) {
    const Loaded& l = loaded();
    if (auto it = l.tags.find(id); it != l.tags.end()) return it->second;
  }
  return dictionaryEntry(id);
}

platform::Result<DecodedReport> DecodeRegistrationReport(
    const fiscal_store::ArchiveDocument& arch) {
  const Loaded& data = loaded();
  if (!data.error.empty()) {
    return platform::Fail("данные форматов отчёта о регистрации: " + data.error);
  }
  DecodedReport out;
  out.Kind = kindOf(arch);
  const bool markedNew =
      arch.MarkedType == kMarkedRegistrationNew || arch.MarkedType == kMarkedReregistrationNew;
  if (const auto* v = firstValue(arch, kVersionTag)) {
    // A value of another size fails below as the byte it should be.
    if (v->Data.size() == 1) out.Version = v->Data[0];
  } else if (markedNew) {
    return platform::Fail(fmt::format(
        "отчёт помечен как отчёт формата 1.1 или 1.2 (тип 0x{:02X}), но в нём нет версии ФФД "
        "(тег 1209)",
        arch.MarkedType));
  }
  const FormatData* format = data.format(out.Version);
  if (out.Version != kFormat105 && format == nullptr) {
    return platform::Fail(
        fmt::format("формат ФФД с кодом {} (тег 1209) не поддерживается: читаются 1.05, 1.1 и 1.2",
                    out.Version));
  }

  out.Values.reserve(arch.Tlvs.size());
  for (std::size_t i = 0; i < arch.Tlvs.size(); ++i) {
    const auto& tlv = arch.Tlvs[i];
    const TagEntry* entry = ReportEntry(out.Version, tlv.Tag);
    if (entry == nullptr) {
      out.Unknown.push_back({tlv.Tag, tlv.Data.size()});
      out.Values.push_back(detail::UnknownTag(tlv));
      continue;
    }
    TagPtr tag = detail::DecodeTLVWith(*entry, tlv, 0);
    if (auto err = tag->IsError()) {
      return platform::Fail(fmt::format("значение {}: тег {} не декодируется: {}", i + 1,
                                        int{tlv.Tag}, err->Message()));
    }
    out.Values.push_back(std::move(tag));
  }

  // Under 1.05 a report read this way is document 1 whatever it is; the later formats have a
  // document of each kind.
  const TagEntry* document = dictionaryEntry(kRegistrationDoc);
  if (format != nullptr) {
    const TagID want =
        out.Kind == ReportKind::Reregistration ? kReregistrationDoc : kRegistrationDoc;
    document = nullptr;
    for (const auto& d : format->documents) {
      if (d.TagID == want) document = &d;
    }
  }
  if (document == nullptr) {
    return platform::Fail(fmt::format("нет описания документа отчёта о регистрации формата {}",
                                      FormatName(out.Version)));
  }
  out.Document = detail::NewContainer(*document, out.Values);
  if (auto err = out.Document->IsError()) return std::unexpected(*err);
  return out;
}

// False for every tag when the file could not be read or parsed, as the map is then empty.
bool IsBitList(TagID id) { return loaded().data.bits.contains(id); }

std::vector<NamedBit> NamedBits(TagID id, std::uint32_t value) {
  std::vector<NamedBit> out;
  const auto& bits = loaded().data.bits;
  const auto names = bits.find(id);
  // Going up from bit 0 gives the lowest first: value 5 yields bits 0 and 2, and value 0 an empty
  // list.
  for (int bit = 0; bit < 32; ++bit) {
    if ((value >> bit & 1U) == 0) continue;
    // The numbered name stands unless the file names this bit of this tag, so a set bit is never
    // dropped for want of a name.
    std::string name = fmt::format("бит {}", bit);
    if (names != bits.end()) {
      if (auto n = names->second.find(bit); n != names->second.end()) name = n->second;
    }
    out.push_back({bit, std::move(name)});
  }
  return out;
}

platform::Status CheckReportFormats() {
  const Loaded& l = loaded();
  if (!l.error.empty()) return platform::Fail(l.error);
  for (const auto& f : l.data.formats) {
    const auto version = static_cast<std::uint8_t>(f.version);
    for (const auto& d : f.documents) {
      for (const auto& child : d.TagIDs) {
        if (ReportEntry(version, child.TagID) == nullptr) {
          return platform::Fail(fmt::format("формат {}: документ {}: тег {} не описан",
                                            FormatName(version), int{d.TagID}, int{child.TagID}));
        }
      }
    }
  }
  return {};
}

}  // namespace fn::tags
