#pragma once
// Tag trees and the fiscal drive: a document built from tags is checked, encoded and handed
// to the drive; a document or registration report is read out of the drive's archive and
// decoded into a tree (fn/tags decodes, fiscal_store talks to the drive).
//
// Every function exchanges with the drive through the transport it is given and is as
// thread-safe as that is: callers must not read or send two documents at once.

#include <chrono>
#include <cstdint>
#include <optional>

#include "fiscal_store/fd_error.h"
#include "fiscal_store/transport/transport.h"
#include "fn/tags/report.h"
#include "fn/tags/tags.h"
#include "kxtypes/fn/fn.h"
#include "platform/error.h"

namespace fn::documents {

// Checks and encodes container `document` and hands it to the drive (document data, 0x07 per
// value); the drive's refusal is returned as the error. Nothing goes to the drive for a tree
// holding an error tag, one that fails its checks, or a tag that is not a container ("Tag %d of
// type '%s' is not a container, nothing to send"). The tree is not const because its check
// scripts run on it (fn::tags::Tag::Check).
[[nodiscard]] platform::Status Send(fiscal_store::transport::FNTransport& tr,
                                    fn::tags::Tag& document);

// Reads document `report.FiscalDocNumber` (or registration report, see fromRegistrationReport)
// out of the drive's archive and decodes it. On the registration-report path any answer other
// than success is returned as the error; otherwise failures give the substitute documents 999
// (the read failed; ten attempts on transport failures) and 998 (no such document), and the
// error is empty.
struct DocumentResult {
  fn::tags::TagPtr document;
  std::optional<fiscal_store::FDError> error;
};
[[nodiscard]] DocumentResult GetDocumentFromArchive(fiscal_store::transport::FNTransport& tr,
                                                    const kxtypes::fn::FiscalReport& report,
                                                    bool fromRegistrationReport);

// Reads registration report `number` out of the drive's archive for a caller that stores
// what it holds: the report whole (see fiscal_store::ReadWholeRegistrationReport) and every
// value decoded by the report's format (fn::tags::DecodeRegistrationReport), or an error naming
// what failed: the drive's code or the transport's failure, a report cut short or empty, a
// value whose length disagrees with its bytes, a format that is not read, or the value that
// cannot be decoded ("значение 6: тег 1056 не декодируется: ..."). No substitute document is
// made.
// Each exchange waits `timeout` (zero: the port's configured time-out).
[[nodiscard]] platform::Result<fn::tags::DecodedReport> ReadRegistrationReport(
    fiscal_store::transport::FNTransport& tr, std::uint32_t number,
    std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero());

}  // namespace fn::documents
