#pragma once
// A document as read out of the fiscal drive's archive (fiscal_store/archive.h reads it): plain
// data, decoded by whoever knows the tags (fn/tags).

#include <cstdint>
#include <vector>

#include "fiscal_store/tlv/tlv.h"

namespace fiscal_store {

// One document read from the archive.
struct ArchiveDocument {
  // The document type; 1 for a registration report.
  std::uint16_t DocType = 0;
  // A registration report only: the type the drive marked it with in its answer to the
  // opening request (1 or 0x41 a registration, 11 or 0x4B a re-registration); 0 when the
  // answer carried none.
  std::uint16_t MarkedType = 0;
  // The document's top-level values in the order the drive sent them. `Tag` and `Len` are
  // what the drive reported; `Data` is every byte that followed in the same answer (it is not
  // cut to `Len`).
  std::vector<TLVGeneric> Tlvs;
};

}  // namespace fiscal_store
