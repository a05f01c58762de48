// The drive's archive and document-data commands.
//
// The drive keeps one open document at a time, for both kinds: opening a report or a fiscal
// document closes whatever was open. Each read request hands out the next value; after the last
// one the drive answers NoData and closes the document. A read with no document of its kind
// open answers WrongState. Losing power closes the document.

#include <algorithm>
#include <cstddef>
#include <memory>

#include "fnsim/drive.h"

namespace fnsim {
namespace {

constexpr std::uint8_t kDocumentData = 0x07;
constexpr std::uint8_t kOpenReport = 0x44;
constexpr std::uint8_t kOpenDocument = 0x45;
constexpr std::uint8_t kReadDocument = 0x46;
constexpr std::uint8_t kReadReport = 0x47;

constexpr std::uint8_t kWrongState = 0x02;
constexpr std::uint8_t kNoData = 0x08;
constexpr std::uint8_t kWrongArguments = 0x09;
constexpr std::uint8_t kTagNotAllowed = 0x0B;
constexpr std::uint8_t kBadTagFormat = 0x18;

// The document being read: which kind, its values and how many were handed out.
struct Cursor {
  enum class Kind { None, Report, Document };
  Kind Open = Kind::None;
  const ArchivedDocument* Doc = nullptr;  // points into the drive's scenario
  std::size_t Next = 0;

  void Close() { *this = Cursor{}; }
};

void putU16(std::vector<std::uint8_t>& out, std::size_t v) {
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(v, 0xFFFF));
  out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  out.push_back(static_cast<std::uint8_t>(n >> 8));
}

std::uint16_t le16(std::span<const std::uint8_t> b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

Answer readNext(Cursor& cursor, Cursor::Kind kind) {
  if (cursor.Open != kind) return Answer{kWrongState, {}};
  if (cursor.Next >= cursor.Doc->Tlvs.size()) {
    cursor.Close();
    return Answer{kNoData, {}};
  }
  return Answer{kNoError, cursor.Doc->Tlvs[cursor.Next++]};
}

}  // namespace

void RegisterArchiveCommands(Drive& drive) {
  const Scenario& s = drive.GetScenario();
  auto cursor = std::make_shared<Cursor>();
  drive.OnPowerLost([cursor] { cursor->Close(); });

  // 44: report number (1 byte), FF FF. The answer carries the report's document type (2 bytes
  // LE) when the scenario gives one, as drives that mark their reports 0x41/0x4B do; no data
  // otherwise.
  drive.Handle(kOpenReport, [&s, cursor](std::span<const std::uint8_t> data) {
    cursor->Close();
    if (data.size() < 3) return Answer{kWrongArguments, {}};
    auto found = s.Archive.Reports.find(data[0]);
    if (found == s.Archive.Reports.end()) return Answer{kNoData, {}};
    *cursor = Cursor{Cursor::Kind::Report, &found->second, 0};
    Answer a;
    if (found->second.TypeGiven) putU16(a.Data, found->second.Type);
    return a;
  });
  // 45: fiscal document number (4 bytes LE). The answer: document type and the byte count of
  // its values (2 bytes LE each).
  drive.Handle(kOpenDocument, [&s, cursor](std::span<const std::uint8_t> data) {
    cursor->Close();
    if (data.size() < 4) return Answer{kWrongArguments, {}};
    std::uint32_t number =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    auto found = s.Archive.Documents.find(number);
    if (found == s.Archive.Documents.end()) return Answer{kNoData, {}};
    *cursor = Cursor{Cursor::Kind::Document, &found->second, 0};
    std::size_t size = 0;
    for (const auto& tlv : found->second.Tlvs) size += tlv.size();
    Answer a;
    putU16(a.Data, found->second.Type);
    putU16(a.Data, size);
    return a;
  });
  drive.Handle(kReadReport, [cursor](std::span<const std::uint8_t>) {
    return readNext(*cursor, Cursor::Kind::Report);
  });
  drive.Handle(kReadDocument, [cursor](std::span<const std::uint8_t>) {
    return readNext(*cursor, Cursor::Kind::Document);
  });

  // 07: one TLV value in wire form. A value whose length field disagrees with its data is
  // BadTagformat; a refused tag is TagNotAllowed with the tag number (2 bytes LE).
  drive.Handle(kDocumentData, [&s](std::span<const std::uint8_t> data) {
    if (data.size() < 4 || le16(data.subspan(2)) != data.size() - 4) {
      return Answer{kBadTagFormat, {}};
    }
    auto tag = le16(data);
    if (std::find(s.RefusedTags.begin(), s.RefusedTags.end(), tag) != s.RefusedTags.end()) {
      Answer a{kTagNotAllowed, {}};
      putU16(a.Data, tag);
      return a;
    }
    return Answer{kNoError, {}};
  });
}

}  // namespace fnsim
