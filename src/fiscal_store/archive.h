#pragma once
// The fiscal drive's archive: reading a stored document out of it, one TLV value per request,
// and sending document data to the drive, one TLV value per request. Every exchange goes
// through the transport the caller gives, with the connection's default time-out unless a
// function takes one.
//
// A document is read with an opening request and then a series of read requests:
//   registration report:  44 n FF FF   (n: the low byte of the report number)
//                         47           (repeated)
//   fiscal document:      45 n0 n1 n2 n3   (the number, little-endian)
//                         46           (repeated)
// Each read answer with code 0 carries one top-level value: tag (2 bytes LE), length (2 bytes
// LE), value bytes. The first answer with a non-zero code ends the document.
//
// The functions keep no state of their own; they are as thread-safe as the given
// transport (RS232_con serialises single exchanges, not whole documents: callers must not
// read two documents at once).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fiscal_store/commands.h"
#include "fiscal_store/fd_error.h"
#include "fiscal_store/tlv/document.h"
#include "fiscal_store/tlv/tlv.h"
#include "fiscal_store/transport/transport.h"
#include "platform/error.h"

namespace fiscal_store {

inline constexpr std::uint8_t kCmdDocumentData = 0x07;
inline constexpr std::uint8_t kCmdOpenRegistrationReport = 0x44;
inline constexpr std::uint8_t kCmdOpenFiscalDocument = 0x45;
inline constexpr std::uint8_t kCmdReadFiscalDocument = 0x46;
inline constexpr std::uint8_t kCmdReadRegistrationReport = 0x47;

// The most values one document may hold. A drive that keeps answering with values beyond this
// is faulty; the read stops with GetFromArchiveError instead of growing without end.
inline constexpr std::size_t kMaxArchiveValues = 65535;

// Reads registration report `docNumber` (only its low 8 bits are sent) or fiscal document
// `docNumber` out of the archive. The code is NoError with the document on success; otherwise
// there is no document and the code is the drive's non-zero answer to the opening request
// (NoData for a number the archive lacks), or GetFromArchiveError when an exchange failed, an
// answer was too short or the document held more than kMaxArchiveValues values. A failure after
// the opening answer discards what was read so far. Everything is logged at debug level.
Answer<std::optional<ArchiveDocument>> GetDocumentFromArchive(transport::FNTransport& tr,
                                                              std::uint32_t docNumber,
                                                              bool fromRegistrationReport);

// Reads registration report `number` whole or not at all, for a caller that will store what
// it holds. Unlike GetDocumentFromArchive only NoData ends the report: any other code in
// place of a value is an error naming the code and how many values were read, and a report
// that ends before its first value is an error too, and so is a value whose length field
// disagrees with the bytes its answer carried ("значение 2: тег 1018: длина в заголовке 5, а в
// ответе ФН 12 байт"). The type the drive may mark the report with in its answer to the
// opening request is kept (ArchiveDocument::MarkedType). The drive's answer to the opening request
// is returned as its code (NoData for a number the archive lacks); a failed exchange or a
// short answer gives "GetFromArchiveError: <what failed>" (the transport's own text, such as
// "Timeout" or "CRC error", or the short answer's bytes). Each exchange waits `timeout` for its
// answer (zero: the connection's default, the port's configured time-out).
platform::Result<ArchiveDocument> ReadWholeRegistrationReport(
    transport::FNTransport& tr, std::uint32_t number,
    std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero());

// Sends each member of `stlv` (its list of values, in order) as one document-data request
// (0x07 followed by the member's wire form) and stops at the first member the drive refuses.
// Gives NoError when every member was accepted, or the refusing code (TagNotAllowed also
// logs "Not allowed TagId: %d" at error level with the refused tag number the drive sent).
// Fails, with the remaining members unsent, when an exchange fails (the transport's error) or
// an answer carries no answer code ("Length < 3 error: [% X]" with the response).
platform::Result<FDError> DocumentDataSTLV(transport::FNTransport& tr, const STLV& stlv);

}  // namespace fiscal_store
