// Sending a document built from tags to the fiscal drive.

#include <memory>
#include <utility>

#include "fiscal_store/archive.h"
#include "fiscal_store/fd_error.h"
#include "fiscal_store/tlv/tlv.h"
#include "fn/documents/documents.h"
#include "platform/printf.h"

namespace fn::documents {

platform::Status Send(fiscal_store::transport::FNTransport& tr, fn::tags::Tag& document) {
  if (auto err = document.IsError()) return std::unexpected(std::move(*err));
  if (auto st = document.Check(); !st) return st;
  const auto encoded = std::dynamic_pointer_cast<fiscal_store::STLV>(document.TLV());
  if (!encoded) {
    return platform::Fail(
        platform::Sprintf("Tag %d of type '%s' is not a container, nothing to send",
                          {int{document.TagID()}, document.Entry().TagType}));
  }
  auto answer = fiscal_store::DocumentDataSTLV(tr, *encoded);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (*answer != fiscal_store::NoError) return std::unexpected(answer->AsError());
  return {};
}

}  // namespace fn::documents
