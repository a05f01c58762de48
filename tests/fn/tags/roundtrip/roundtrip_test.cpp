// Documents of the simulated drive's archive, decoded into tag trees and encoded back with
// TLV(): every value the dictionary stores comes back, in order, with the same value, and with
// the same bytes wherever the drive wrote it the way TLV() writes it. The archive forms TLV()
// writes differently are named in tables, so that a new difference fails.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscal_store/archive.h"
#include "fiscal_store/tlv/tlv.h"
#include "fiscal_store/tlv/tlv_stream.h"
#include "fn/tags/core/tags_fixture.h"
#include "fn/tags/report.h"
#include "fn/tags/tags.h"
#include "fn/tags/type_ops.h"
#include "fnsim/scenario.h"
#include "platform/endian.h"
#include "platform/quote.h"
#include "support/build_paths.h"
#include "support/hex.h"

namespace fn::tags {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fn::tags::testing::errorText;

std::string hex(std::span<const std::uint8_t> b) { return platform::HexBytes(b); }

// One value in wire form: tag, length, data.
using Wire = fiscal_store::TLVGeneric;

// A document of the simulated archive as the register's archive reader delivers it: the type,
// and for each answer the tag and length of its first four bytes and every later byte as the
// data. None when an answer is no well-formed value (shorter than a header, or with a length
// that disagrees with its data): such answers exercise the reader's failures, and there is
// nothing to encode back.
std::optional<fiscal_store::ArchiveDocument> asDelivered(std::uint16_t type,
                                                         const fnsim::ArchivedDocument& doc) {
  fiscal_store::ArchiveDocument arch;
  arch.DocType = type;
  for (const Bytes& answer : doc.Tlvs) {
    if (answer.size() < 4) return std::nullopt;
    fiscal_store::TLVGeneric tlv(platform::LoadLE<std::uint16_t>(answer, 0),
                                 platform::LoadLE<std::uint16_t>(answer, 2),
                                 Bytes(answer.begin() + 4, answer.end()));
    if (tlv.Len != tlv.Data.size()) return std::nullopt;
    arch.Tlvs.push_back(std::move(tlv));
  }
  return arch;
}

// True when `container` encodes a child numbered `id`: its child list names it without
// "nostore", and the child's own entry is not deprecated.
bool stored(const TagEntry& container, std::uint16_t id) {
  const auto entry = findTagInDocList(id, container.TagIDs);
  return entry && !entry->NoStore && !Lookup(id).Deprecated;
}

// How TLV() writes an archived value in another form than the drive's.
enum class Rewrite {
  ShortestNumber,        // a number with more bytes than needed: the fewest bytes
  ZeroWithoutPlaces,     // a zero quantity with decimal places: 00 00
  FixedPadding,          // a fixed-length text shorter than its length: padded with blanks
  TextCut,               // a text longer than its length: cut to the length
  BlankForSubstitution,  // a text holding the byte 1A: a blank in its place
  Minutes,               // a time with seconds: the tag keeps minutes
};

std::string_view name(Rewrite r) {
  switch (r) {
    case Rewrite::ShortestNumber:
      return "number written with more bytes than needed";
    case Rewrite::ZeroWithoutPlaces:
      return "zero written with decimal places";
    case Rewrite::FixedPadding:
      return "fixed-length text not padded to its length";
    case Rewrite::TextCut:
      return "text longer than its length";
    case Rewrite::BlankForSubstitution:
      return "text holding the substitution byte 1A";
    case Rewrite::Minutes:
      return "time with seconds";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, Rewrite r) { return os << name(r); }

// The rewrites after which the value read back is not the archived one. A zero quantity
// loses its places, and with them its output form (three places print as thousandths).
bool changesValue(Rewrite r) {
  return r == Rewrite::ZeroWithoutPlaces || r == Rewrite::FixedPadding || r == Rewrite::TextCut ||
         r == Rewrite::BlankForSubstitution;
}

// A variable-length integer without its high zero bytes (one byte at least).
Bytes shortest(std::span<const std::uint8_t> digits) {
  std::size_t n = digits.size();
  while (n > 1 && digits[n - 1] == 0) --n;
  return Bytes(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(n));
}

// Which rewrite turns the data `archived` of a value of dictionary entry `entry` into the data
// `written`; none when no rule explains the difference (or there is none).
std::optional<Rewrite> explain(const TagEntry& entry, const Bytes& archived, const Bytes& written) {
  if (archived == written) return std::nullopt;
  const std::string& type = entry.TagType;
  if (type == "money") {
    if (shortest(archived) == written) return Rewrite::ShortestNumber;
  } else if (type == "qty" || type == "rate") {
    if (archived.empty()) return std::nullopt;
    const Bytes digits = shortest(std::span(archived).subspan(1));
    if (digits == Bytes{0}) {
      if (written == Bytes{0, 0}) return Rewrite::ZeroWithoutPlaces;
    } else {
      Bytes expected{archived[0]};
      expected.insert(expected.end(), digits.begin(), digits.end());
      if (expected == written) return Rewrite::ShortestNumber;
    }
  } else if (type == "string") {
    const auto length = static_cast<std::size_t>(std::max(entry.Length, 0));
    const auto finish = [&](Bytes text) {
      if (entry.Fix) text.resize(length, ' ');
      if (text.size() > length) text.resize(length);
      return text;
    };
    Bytes blanked = archived;
    std::replace(blanked.begin(), blanked.end(), std::uint8_t{0x1A}, std::uint8_t{' '});
    if (blanked != archived && finish(blanked) == written) return Rewrite::BlankForSubstitution;
    if (archived.size() > length && finish(archived) == written) return Rewrite::TextCut;
    if (entry.Fix && archived.size() < length && finish(archived) == written) {
      return Rewrite::FixedPadding;
    }
  } else if (type == "unixtime") {
    if (archived.size() == 4 && written.size() == 4) {
      const auto seconds = platform::LoadLE<std::uint32_t>(archived);
      if (platform::LoadLE<std::uint32_t>(written) == seconds - seconds % 60) {
        return Rewrite::Minutes;
      }
    }
  }
  return std::nullopt;
}

// A decoded value as it reads: the kind of its value and its JSON form.
std::string valueOf(const TagPtr& t) {
  auto json = OutTagJSON(t->OutTag());
  return KindName(t->Value) + " " + (json ? *json : "(" + json.error().Message() + ")");
}

// An archive form of one tag's value that TLV() writes differently, expected in the shipped
// scenarios.
struct KnownRewrite {
  std::uint16_t tag = 0;
  Rewrite why = Rewrite::ShortestNumber;
  friend auto operator<=>(const KnownRewrite&, const KnownRewrite&) = default;
};

// The shipped scenarios hold every value as the register writes it, which is also how TLV()
// writes it: no rewrite is expected. A scenario that adds one names it here.
const std::vector<KnownRewrite> kShippedRewrites = {};

// Compares the archived values of documents with the encoding of their decoded trees, with
// EXPECT failures that name the place ("receipt.json document 7: 1059[5]/1224/1171").
class RoundTrip {
 public:
  explicit RoundTrip(std::span<const KnownRewrite> known) : known_(known.begin(), known.end()) {}

  void Document(const fiscal_store::ArchiveDocument& arch, const std::string& where) {
    version_ = kFormat105;
    const TagPtr tree = NewDocumentFromArchive(arch);
    ASSERT_EQ(tree->TagID(), arch.DocType) << where;
    Tree(arch, tree, where);
  }

  // A registration report, decoded by its own format.
  void Report(const fiscal_store::ArchiveDocument& arch, const std::string& where) {
    auto report = DecodeRegistrationReport(arch);
    ASSERT_TRUE(report.has_value()) << where << ": " << report.error().Message();
    version_ = report->Version;
    // A re-registration of 1.1 and 1.2 is that format's document 11.
    ASSERT_EQ(report->Document->TagID(),
              report->Kind == ReportKind::Reregistration && version_ != kFormat105 ? 11 : 1)
        << where;
    Tree(arch, report->Document, where);
  }

  void Tree(const fiscal_store::ArchiveDocument& arch, const TagPtr& tree,
            const std::string& where) {
    ASSERT_NE(tree, nullptr) << where;
    ASSERT_FALSE(tree->IsError()) << where << ": " << errorText(tree);
    ASSERT_EQ(tree->Entry().TagType, "stlv") << where;
    const fiscal_store::TLVRef tlv = tree->TLV();
    ASSERT_NE(tlv, nullptr) << where;
    const auto top = fiscal_store::ReadTLVStream(tlv->ToByteArray());
    ASSERT_TRUE(top && top->size() == 1) << where << ": no single container";
    const Wire& doc = top->front();
    EXPECT_EQ(doc.Tag, tree->TagID()) << where;
    const auto encoded = fiscal_store::ReadTLVStream(doc.Data);
    ASSERT_TRUE(encoded) << where << ": [" << hex(doc.Data) << "]";
    members(tree->Entry(), arch.Tlvs, *encoded, where + ": ");
  }

  // The rewrites met so far.
  const std::set<KnownRewrite>& Met() const { return met_; }

 private:
  // Compares the members the container stores; true when they came back byte for byte and
  // none was left out.
  bool members(const TagEntry& container, const std::vector<Wire>& archived,
               const std::vector<Wire>& encoded, const std::string& path) {
    std::vector<const Wire*> expected;
    bool same = true;
    for (const Wire& w : archived) {
      if (stored(container, w.Tag)) {
        expected.push_back(&w);
      } else {
        same = false;
      }
    }
    std::vector<std::uint16_t> want;
    std::vector<std::uint16_t> got;
    for (const Wire* w : expected) want.push_back(w->Tag);
    for (const Wire& w : encoded) got.push_back(w.Tag);
    EXPECT_EQ(got, want) << path << "the stored values of " << container.TagID << ", in order";
    if (got != want) return false;
    std::map<std::uint16_t, int> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string at = fmt::format("{}{}[{}]", path, want[i], ++seen[want[i]]);
      same = value(*expected[i], encoded[i], at) && same;
    }
    return same;
  }

  // Compares one archived value with its encoding; true when the bytes are the same.
  bool value(const Wire& a, const Wire& e, const std::string& path) {
    // The entry of the format the tree was decoded by (1.1 and 1.2 add tags of their own).
    const TagEntry* known = ReportEntry(version_, a.Tag);
    if (known == nullptr) {
      ADD_FAILURE() << path << ": no format " << FormatName(version_) << " knows tag " << a.Tag;
      return false;
    }
    const TagEntry& entry = *known;
    if (entry.TagType == "stlv") {
      const auto am = fiscal_store::ReadTLVStream(a.Data);
      const auto em = fiscal_store::ReadTLVStream(e.Data);
      EXPECT_TRUE(am) << path << ": archived [" << hex(a.Data) << "]";
      EXPECT_TRUE(em) << path << ": written [" << hex(e.Data) << "]";
      if (!am || !em) return false;
      const bool same = members(entry, *am, *em, path + "/");
      // Members that all came back whole make the container whole.
      if (same) {
        EXPECT_EQ(hex(e.Data), hex(a.Data)) << path;
      }
      return same && e.Data == a.Data;
    }
    const TagPtr from = detail::DecodeTLVWith(entry, a, 0);
    const TagPtr back = detail::DecodeTLVWith(entry, e, 0);
    EXPECT_FALSE(from->IsError()) << path << ": " << errorText(from);
    EXPECT_FALSE(back->IsError()) << path << ": " << errorText(back);
    EXPECT_EQ(e.Len, e.Data.size()) << path;
    if (a.Data == e.Data) {
      EXPECT_EQ(valueOf(back), valueOf(from)) << path;
      return true;
    }
    const auto why = explain(entry, a.Data, e.Data);
    if (!why) {
      ADD_FAILURE() << path << ": archived [" << hex(a.Data) << "] written back as [" << hex(e.Data)
                    << "], which no known rewrite explains";
      return false;
    }
    const KnownRewrite rewrite{a.Tag, *why};
    met_.insert(rewrite);
    EXPECT_TRUE(known_.contains(rewrite))
        << path << ": archived [" << hex(a.Data) << "] written back as [" << hex(e.Data)
        << "]: " << *why << ", not expected for tag " << a.Tag;
    if (!changesValue(*why)) {
      EXPECT_EQ(valueOf(back), valueOf(from)) << path;
    }
    return false;
  }

  std::set<KnownRewrite> known_;
  std::set<KnownRewrite> met_;
  std::uint8_t version_ = kFormat105;  // the format of the tree being compared
};

class ArchiveRoundTripTest : public testing::ShippedDictionary {};

std::vector<std::filesystem::path> scenarioFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& e :
       std::filesystem::directory_iterator(testsupport::FromExecutable(FNSIM_SCENARIO_DIR))) {
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every registration report and fiscal document of every shipped scenario.
TEST_F(ArchiveRoundTripTest, ShippedScenariosEncodeBackWhatTheyStore) {
  const auto files = scenarioFiles();
  ASSERT_FALSE(files.empty());
  RoundTrip roundTrip(kShippedRewrites);
  std::set<std::string> covered;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    auto scenario = fnsim::LoadScenario(file);
    ASSERT_TRUE(scenario.has_value()) << scenario.error().Message();
    const auto run = [&](std::uint16_t type, const fnsim::ArchivedDocument& doc,
                         const std::string& where, bool report) {
      const auto arch = asDelivered(type, doc);
      if (!arch) {
        std::cout << where << ": left out, it holds an answer that is no well-formed value\n";
        return;
      }
      covered.insert(where);
      if (report) {
        roundTrip.Report(*arch, where);
      } else {
        roundTrip.Document(*arch, where);
      }
    };
    for (const auto& [number, doc] : scenario->Archive.Reports) {
      run(1, doc, fmt::format("{} report {}", name, number), true);
    }
    for (const auto& [number, doc] : scenario->Archive.Documents) {
      run(doc.Type, doc, fmt::format("{} document {}", name, number), false);
    }
  }
  EXPECT_TRUE(covered.contains("demo.json report 1"));
  EXPECT_TRUE(covered.contains("receipt.json report 1"));
  EXPECT_TRUE(covered.contains("receipt.json document 7"));
  for (const KnownRewrite& k : kShippedRewrites) {
    EXPECT_TRUE(roundTrip.Met().contains(k))
        << "tag " << k.tag << " (" << k.why << ") is listed but no scenario holds it";
  }
}

// Each archive form TLV() writes differently, and forms it keeps, one value decoded and
// encoded alone.
TEST_F(ArchiveRoundTripTest, ArchiveFormsWrittenBack) {
  struct Case {
    std::uint16_t tag;
    std::string_view archived;
    std::string_view written;
    std::optional<Rewrite> why;
  };
  const std::string digits17 = "37 37 30 31 32 33 34 35 36 30 31 32 33 34 35 36 37";
  const std::string letters65 = [] {
    std::string s;
    for (int i = 0; i < 65; ++i) s += i ? " 41" : "41";
    return s;
  }();
  const std::string letters64 = letters65.substr(0, letters65.size() - 3);
  const std::vector<Case> cases = {
      // Money (VLN) and quantities (FVLN).
      {1031, "E8 03 00 00", "E8 03", Rewrite::ShortestNumber},
      {1031, "00 00", "00", Rewrite::ShortestNumber},
      {1031, "2C 01", "2C 01", std::nullopt},
      {1031, "FF FF FF FF FF FF FF 7F", "FF FF FF FF FF FF FF 7F", std::nullopt},
      {1023, "03 E8 03 00 00", "03 E8 03", Rewrite::ShortestNumber},
      {1023, "03 E8 03", "03 E8 03", std::nullopt},
      {1023, "00 01", "00 01", std::nullopt},
      {1023, "03 00", "00 00", Rewrite::ZeroWithoutPlaces},
      {1023, "00 00", "00 00", std::nullopt},
      // Texts: 1018 is fixed at 12, 1041 fixed at 16, 1021 at most 64.
      {1018, "37 37 30 31 32 33 34 35 36 30", "37 37 30 31 32 33 34 35 36 30 20 20",
       Rewrite::FixedPadding},
      {1018, "37 37 30 31 32 33 34 35 36 30 20 20", "37 37 30 31 32 33 34 35 36 30 20 20",
       std::nullopt},
      {1041, digits17, std::string_view(digits17).substr(0, 16 * 3 - 1), Rewrite::TextCut},
      {1021, letters65, letters64, Rewrite::TextCut},
      {1021, "8A A0 E1 E1 A8 E0", "8A A0 E1 E1 A8 E0", std::nullopt},
      {1021, "41 1A 42", "41 20 42", Rewrite::BlankForSubstitution},
      // Times: 2024-03-12 10:15:25, and a minute of 2097, past 32-bit signed seconds.
      {1012, "3D 2B F0 65", "24 2B F0 65", Rewrite::Minutes},
      {1012, "00 00 00 F0", "00 00 00 F0", std::nullopt},
      // Bytes stay as they are.
      {1077, "31 04 AD 96 DE 4E", "31 04 AD 96 DE 4E", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("tag {} [{}]", c.tag, c.archived));
    const Bytes archived = testsupport::Hex(c.archived);
    const TagPtr t = NewTagFromGeneric(
        fiscal_store::TLVGeneric(c.tag, static_cast<std::uint16_t>(archived.size()), archived));
    ASSERT_FALSE(t->IsError()) << errorText(t);
    const fiscal_store::TLVRef tlv = t->TLV();
    ASSERT_NE(tlv, nullptr);
    const auto wire = fiscal_store::ReadTLVStream(tlv->ToByteArray());
    ASSERT_TRUE(wire && wire->size() == 1);
    EXPECT_EQ(wire->front().Tag, c.tag);
    EXPECT_EQ(hex(wire->front().Data), hex(testsupport::Hex(c.written)));
    EXPECT_EQ(explain(Lookup(c.tag), archived, wire->front().Data), c.why);
  }
}

// The receipt of the shipped scenario: five items, one with a product code, one sold as an
// agent with its supplier's data, and what a cash receipt stores of it.
TEST_F(ArchiveRoundTripTest, ReceiptScenario) {
  auto scenario =
      fnsim::LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/receipt.json");
  ASSERT_TRUE(scenario.has_value()) << scenario.error().Message();
  ASSERT_TRUE(scenario->Archive.Reports.contains(1));
  ASSERT_TRUE(scenario->Archive.Documents.contains(7));
  const fnsim::ArchivedDocument& stored7 = scenario->Archive.Documents.at(7);
  ASSERT_EQ(stored7.Type, 3);
  const auto arch = asDelivered(stored7.Type, stored7);
  ASSERT_TRUE(arch);
  const TagPtr receipt = NewDocumentFromArchive(*arch);
  ASSERT_FALSE(receipt->IsError()) << errorText(receipt);
  // Every value is one the receipt lists: none is dropped.
  EXPECT_EQ(receipt->Children().size(), arch->Tlvs.size());

  const TagList items = receipt->FindList(1059);
  ASSERT_EQ(items.size(), 5u);
  std::vector<std::string> quantities;
  kxtypes::fixed::Money totals;
  for (const TagPtr& item : items) {
    for (std::int32_t id : {1214, 1212, 1030, 1079, 1023, 1199, 1043}) {
      EXPECT_NE(item->FindFirst(id), nullptr) << "item without " << id;
    }
    quantities.push_back(
        std::get<kxtypes::fixed::Quantity>(item->FindFirst(1023)->Value).Decimal().String());
    totals += std::get<kxtypes::fixed::Money>(item->FindFirst(1043)->Value);
  }
  EXPECT_EQ(quantities, (std::vector<std::string>{"1", "0.754", "3", "1.000", "2"}));
  const auto money = [&](std::int32_t id) {
    const TagPtr t = receipt->FindFirst(id);
    return t ? std::get<kxtypes::fixed::Money>(t->Value) : kxtypes::fixed::Money();
  };
  EXPECT_EQ(money(1020).Uint64(), 639089u);
  EXPECT_EQ(totals, money(1020));
  EXPECT_EQ(money(1031) + money(1081), money(1020));
  EXPECT_NE(items[3]->FindFirst(1162), nullptr);
  const TagPtr agentItem = items[4];
  EXPECT_NE(agentItem->FindFirst(1222), nullptr);
  EXPECT_NE(agentItem->FindFirst(1226), nullptr);
  const TagPtr supplier = agentItem->FindFirst(1224);
  ASSERT_NE(supplier, nullptr);
  EXPECT_EQ(supplier->Children().size(), 2u);

  // The receipt's encoding leaves out what document 3 does not store: the operation (1054),
  // the date (1012), the total (1020), the user's INN (1018) and the registration number (1037).
  const auto top = fiscal_store::ReadTLVStream(receipt->TLV()->ToByteArray());
  ASSERT_TRUE(top && top->size() == 1);
  const auto encoded = fiscal_store::ReadTLVStream(top->front().Data);
  ASSERT_TRUE(encoded);
  std::vector<std::uint16_t> tags;
  for (const Wire& w : *encoded) tags.push_back(w.Tag);
  EXPECT_EQ(tags, (std::vector<std::uint16_t>{1209, 1048, 1009, 1187, 1203, 1059, 1059, 1059, 1059,
                                              1059, 1031, 1081, 1215, 1216, 1217, 1102, 1105, 1021,
                                              1055, 1042, 1038, 1060, 1040, 1041, 1077}));
}

}  // namespace
}  // namespace fn::tags
