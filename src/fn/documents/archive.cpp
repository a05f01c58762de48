// Reading documents and registration reports out of the drive's archive into tag trees.

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "fiscal_store/archive.h"
#include "fn/documents/documents.h"
#include "platform/local_time.h"
#include "platform/log.h"
#include "platform/printf.h"

namespace fn::documents {
namespace {

using fn::tags::LocalTime;
using fn::tags::NewTag;
using fn::tags::TagArg;
using fn::tags::TagPtr;
using platform::Sprintf;
namespace log = platform::log;

// The local clock's reading now.
LocalTime localNow() {
  // Shifts the UTC instant by the local offset and keeps the count since the epoch: at an offset
  // of +3 h, 12:00 UTC is stored as 15:00.
  const auto now = std::chrono::system_clock::now();
  const auto offset = platform::LocalOffset(std::chrono::floor<std::chrono::seconds>(now));
  return LocalTime((now + offset).time_since_epoch());
}

}  // namespace

platform::Result<fn::tags::DecodedReport> ReadRegistrationReport(
    fiscal_store::transport::FNTransport& tr, std::uint32_t number,
    std::chrono::nanoseconds timeout) {
  auto arch = fiscal_store::ReadWholeRegistrationReport(tr, number, timeout);
  if (!arch) return std::unexpected(arch.error());
  return fn::tags::DecodeRegistrationReport(*arch);
}

DocumentResult GetDocumentFromArchive(fiscal_store::transport::FNTransport& tr,
                                      const kxtypes::fn::FiscalReport& report,
                                      bool fromRegistrationReport) {
  const std::uint32_t number = report.FiscalDocNumber.Uint32();
  const LocalTime now = localNow();
  std::vector<TagArg> archErrorValues = {NewTag(1012, {now}), NewTag(9998, {number})};
  if (report.FiscalSign.Uint32() != 0) {
    archErrorValues.emplace_back(NewTag(9999, {report.FiscalSign.Uint32()}));
  }
  TagPtr archErrorTag = NewTag(999, std::move(archErrorValues));
  TagPtr docNotFoundTag = NewTag(998, {NewTag(1012, {now}), NewTag(9998, {number})});

  std::optional<fiscal_store::ArchiveDocument> doc;
  bool read = false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto answer = fiscal_store::GetDocumentFromArchive(tr, number, fromRegistrationReport);
    if (fromRegistrationReport && answer.code != fiscal_store::NoError) {
      return {nullptr, answer.code};
    }
    if (answer.code == fiscal_store::GetFromArchiveError) continue;
    if (answer.code == fiscal_store::NoData) return {docNotFoundTag, std::nullopt};
    if (answer.code != fiscal_store::NoError) {
      log::Error(Sprintf("Get document from archive error: %+v", {answer.code.AsError()}));
      return {archErrorTag, std::nullopt};
    }
    doc = std::move(answer.value);
    read = true;
    break;
  }
  if (!read || !doc) return {archErrorTag, std::nullopt};
  TagPtr tree = fn::tags::NewDocumentFromArchive(*doc);
  if (auto err = tree->IsError()) {
    log::Error(Sprintf("Tag creation from archive error: %+v", {*err}));
    return {archErrorTag, std::nullopt};
  }
  return {tree, std::nullopt};
}

}  // namespace fn::documents
