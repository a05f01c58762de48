#include "fiscal_store/archive.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <utility>

#include "fiscal_store/detail.h"
#include "platform/endian.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace fiscal_store {
namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::kCodePos;
using detail::kDataPos;

// A read answer needs the code, the tag and the length: 1 + 2 + 2 message bytes.
constexpr std::size_t kValueHeaderEnd = kDataPos + 4;

// Archive requests wait as long as the connection's default time-out.
platform::Result<Bytes> exchange(std::span<const std::uint8_t> request) {
  return detail::exchange(request, std::chrono::nanoseconds::zero());
}

std::string hex(std::span<const std::uint8_t> b) { return platform::HexBytes(b); }

Answer<std::optional<ArchiveDocument>> failed(FDError code) { return {std::nullopt, code}; }

}  // namespace

Answer<std::optional<ArchiveDocument>> GetDocumentFromArchive(std::uint32_t docNumber,
                                                              bool fromRegistrationReport) {
  Bytes request;
  if (fromRegistrationReport) {
    request = {kCmdOpenRegistrationReport, static_cast<std::uint8_t>(docNumber & 0xFF), 0xFF, 0xFF};
  } else {
    request = {kCmdOpenFiscalDocument};
    platform::AppendLE(request, docNumber);
  }
  platform::log::Debugf("GetDocumentFromArchive (regreport = {}) {}: [{}]", fromRegistrationReport,
                        docNumber, hex(request));

  auto opened = exchange(request);
  if (!opened) {
    platform::log::Debugf("Transport error: {}", opened.error());
    return failed(GetFromArchiveError);
  }
  const Bytes& open = *opened;
  if (open.size() < kDataPos) return failed(GetFromArchiveError);
  platform::log::Debugf("GetDocumentFromArchive [{}]", hex(open));
  if (FDError code(open[kCodePos]); code != NoError) return failed(code);

  ArchiveDocument doc;
  if (fromRegistrationReport) {
    doc.DocType = 1;
  } else {
    if (open.size() < kDataPos + 1) return failed(GetFromArchiveError);
    // A type of one byte is no type: the drive sends two.
    doc.DocType = open.size() >= kDataPos + 2 ? platform::LoadLE<std::uint16_t>(open, kDataPos) : 0;
  }

  const std::array<std::uint8_t, 1> next{fromRegistrationReport ? kCmdReadRegistrationReport
                                                                : kCmdReadFiscalDocument};
  for (;;) {
    auto answered = exchange(next);
    if (!answered) {
      platform::log::Debugf("Transport error: {}", answered.error());
      return failed(GetFromArchiveError);
    }
    const Bytes& r = *answered;
    if (r.size() < kDataPos) {
      platform::log::Debugf("Length < 3 error: [{}]", hex(r));
      return failed(GetFromArchiveError);
    }
    platform::log::Debugf("GetTLVFromDocument [{}]", hex(r));
    // Any non-zero code ends the document; which one does not matter.
    if (r[kCodePos] != NoError.Byte()) break;
    if (r.size() < kDataPos + 1) {
      platform::log::Debugf("Length < 4 error: [{}]", hex(r));
      return failed(GetFromArchiveError);
    }
    if (r.size() < kValueHeaderEnd) {
      platform::log::Debugf("Length < 7 error: [{}]", hex(r));
      return failed(GetFromArchiveError);
    }
    if (doc.Tlvs.size() >= kMaxArchiveValues) {
      platform::log::Debugf("Too many values in the document: more than {}", kMaxArchiveValues);
      return failed(GetFromArchiveError);
    }
    doc.Tlvs.emplace_back(platform::LoadLE<std::uint16_t>(r, kDataPos),
                          platform::LoadLE<std::uint16_t>(r, kDataPos + 2),
                          Bytes(r.begin() + kValueHeaderEnd, r.end()));
  }
  return {std::move(doc), NoError};
}

platform::Result<FDError> DocumentDataSTLV(const STLV& stlv) {
  for (const auto& member : stlv.Tlvs) {
    platform::log::Debugf("TLV: {}", member->String());
    auto wire = member->ToByteArray();
    Bytes request;
    request.reserve(wire.size() + 1);
    request.push_back(kCmdDocumentData);
    request.insert(request.end(), wire.begin(), wire.end());
    platform::log::Debugf("send: [{}]", hex(wire));

    auto answered = exchange(request);
    if (!answered) {
      platform::log::Debug(answered.error().Message());
      return std::unexpected(answered.error());
    }
    const Bytes& r = *answered;
    // Without an answer code nothing says whether the drive took the value.
    if (r.size() < kDataPos) return platform::Fail(fmt::format("Length < 3 error: [{}]", hex(r)));
    FDError code(r[kCodePos]);
    if (code == NoError) continue;
    if (code == TagNotAllowed) {
      if (r.size() >= kDataPos + 2) {
        platform::log::Errorf("Not allowed TagId: {}",
                              platform::LoadLE<std::uint16_t>(r, kDataPos));
      } else {
        platform::log::Errorf("Not allowed TagId: unknown, the answer has no tag number: [{}]",
                              hex(r));
      }
    }
    return code;
  }
  return NoError;
}

}  // namespace fiscal_store
