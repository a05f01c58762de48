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

// Archive requests wait `timeout`, or (zero) as long as the connection's default time-out.
platform::Result<Bytes> archiveExchange(transport::FNTransport& tr,
                                        std::span<const std::uint8_t> request,
                                        std::chrono::nanoseconds timeout) {
  return detail::exchange(tr, request, timeout);
}

std::string hex(std::span<const std::uint8_t> b) { return platform::HexBytes(b); }

Answer<std::optional<ArchiveDocument>> failed(FDError code) { return {std::nullopt, code}; }

}  // namespace

namespace {

// One read of a document as it went: the document (when the opening and every read answer
// could be used), or the code and the cause of the failure; and the code that ended the
// document.
struct DocumentRead {
  std::optional<ArchiveDocument> doc;
  FDError code = NoError;
  // What failed underneath GetFromArchiveError: the transport's text or the short answer.
  std::string cause;
  // The non-zero code of the answer that ended the document.
  FDError endCode = NoError;
};

DocumentRead readFailed(FDError code, std::string cause = {}) {
  DocumentRead r;
  r.code = code;
  r.cause = std::move(cause);
  return r;
}

DocumentRead readDocument(transport::FNTransport& tr, std::uint32_t docNumber,
                          bool fromRegistrationReport,
                          std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero()) {
  Bytes request;
  if (fromRegistrationReport) {
    request = {kCmdOpenRegistrationReport, static_cast<std::uint8_t>(docNumber & 0xFF), 0xFF, 0xFF};
  } else {
    request = {kCmdOpenFiscalDocument};
    platform::AppendLE(request, docNumber);
  }
  platform::log::Debugf("GetDocumentFromArchive (regreport = {}) {}: [{}]", fromRegistrationReport,
                        docNumber, hex(request));

  auto opened = archiveExchange(tr, request, timeout);
  if (!opened) {
    platform::log::Debugf("Transport error: {}", opened.error());
    return readFailed(GetFromArchiveError,
                      fmt::format("открытие документа: {}", opened.error().Message()));
  }
  const Bytes& open = *opened;
  if (open.size() < kDataPos) {
    return readFailed(GetFromArchiveError,
                      fmt::format("открытие документа: короткий ответ [{}]", hex(open)));
  }
  platform::log::Debugf("GetDocumentFromArchive [{}]", hex(open));
  if (FDError code(open[kCodePos]); code != NoError) return readFailed(code);

  ArchiveDocument doc;
  if (fromRegistrationReport) {
    doc.DocType = 1;
    // Most drives answer with the code alone; some mark the report's type after it.
    if (open.size() > kDataPos) {
      doc.MarkedType = open.size() >= kDataPos + 2 ? platform::LoadLE<std::uint16_t>(open, kDataPos)
                                                   : open[kDataPos];
    }
  } else {
    if (open.size() < kDataPos + 1) {
      return readFailed(GetFromArchiveError,
                        fmt::format("открытие документа: нет типа документа [{}]", hex(open)));
    }
    // A type of one byte is no type: the drive sends two.
    doc.DocType = open.size() >= kDataPos + 2 ? platform::LoadLE<std::uint16_t>(open, kDataPos) : 0;
  }

  const std::array<std::uint8_t, 1> next{fromRegistrationReport ? kCmdReadRegistrationReport
                                                                : kCmdReadFiscalDocument};
  for (;;) {
    const std::size_t index = doc.Tlvs.size() + 1;
    auto answered = archiveExchange(tr, next, timeout);
    if (!answered) {
      platform::log::Debugf("Transport error: {}", answered.error());
      return readFailed(GetFromArchiveError,
                        fmt::format("значение {}: {}", index, answered.error().Message()));
    }
    const Bytes& r = *answered;
    const auto shortAnswer = [&](std::string_view what) {
      platform::log::Debugf("{} error: [{}]", what, hex(r));
      return readFailed(GetFromArchiveError,
                        fmt::format("значение {}: короткий ответ [{}]", index, hex(r)));
    };
    if (r.size() < kDataPos) return shortAnswer("Length < 3");
    platform::log::Debugf("GetTLVFromDocument [{}]", hex(r));
    // Any non-zero code ends the document here; the caller decides what the code means.
    if (FDError code(r[kCodePos]); code != NoError) {
      DocumentRead done;
      done.doc = std::move(doc);
      done.endCode = code;
      return done;
    }
    if (r.size() < kDataPos + 1) return shortAnswer("Length < 4");
    if (r.size() < kValueHeaderEnd) return shortAnswer("Length < 7");
    if (doc.Tlvs.size() >= kMaxArchiveValues) {
      platform::log::Debugf("Too many values in the document: more than {}", kMaxArchiveValues);
      return readFailed(GetFromArchiveError, fmt::format("больше {} значений", kMaxArchiveValues));
    }
    doc.Tlvs.emplace_back(platform::LoadLE<std::uint16_t>(r, kDataPos),
                          platform::LoadLE<std::uint16_t>(r, kDataPos + 2),
                          Bytes(r.begin() + kValueHeaderEnd, r.end()));
  }
}

}  // namespace

Answer<std::optional<ArchiveDocument>> GetDocumentFromArchive(transport::FNTransport& tr,
                                                              std::uint32_t docNumber,
                                                              bool fromRegistrationReport) {
  DocumentRead r = readDocument(tr, docNumber, fromRegistrationReport);
  if (r.code != NoError) return failed(r.code);
  return {std::move(r.doc), NoError};
}

platform::Result<ArchiveDocument> ReadWholeRegistrationReport(transport::FNTransport& tr,
                                                              std::uint32_t number,
                                                              std::chrono::nanoseconds timeout) {
  DocumentRead r = readDocument(tr, number, /*fromRegistrationReport=*/true, timeout);
  if (r.code == GetFromArchiveError) {
    return platform::Fail(fmt::format("{}: {}", r.code.String(), r.cause));
  }
  if (r.code != NoError) return std::unexpected(r.code.AsError());
  const std::size_t values = r.doc->Tlvs.size();
  if (r.endCode != NoData) {
    return platform::Fail(fmt::format(
        "отчёт прочитан не полностью: ФН ответил {} на запрос значения {} (прочитано значений: {})",
        r.endCode.String(), values + 1, values));
  }
  if (values == 0) {
    return platform::Fail("отчёт пуст: ФН ответил NoData на запрос первого значения");
  }
  // A value whose length field disagrees with the bytes that came with it is not the value
  // the drive stored: cut short or run into something else.
  for (std::size_t i = 0; i < values; ++i) {
    const TLVGeneric& v = r.doc->Tlvs[i];
    if (v.Len != v.Data.size()) {
      return platform::Fail(
          fmt::format("значение {}: тег {}: длина в заголовке {}, а в ответе ФН {} байт", i + 1,
                      v.Tag, v.Len, v.Data.size()));
    }
  }
  return std::move(*r.doc);
}

platform::Result<FDError> DocumentDataSTLV(transport::FNTransport& tr, const STLV& stlv) {
  for (const auto& member : stlv.Tlvs) {
    platform::log::Debugf("TLV: {}", member->String());
    auto wire = member->ToByteArray();
    Bytes request;
    request.reserve(wire.size() + 1);
    request.push_back(kCmdDocumentData);
    request.insert(request.end(), wire.begin(), wire.end());
    platform::log::Debugf("send: [{}]", hex(wire));

    auto answered = archiveExchange(tr, request, std::chrono::nanoseconds::zero());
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
