#pragma once
// -from: the registration reports of an -export document, for a restore without the drive (a
// dead drive, a new board). Every form of the export this utility has written is read:
//   version 2: {"export":"restore_registration","version":2,"fn":..., "serial":...,
//              "reports":[{"number":1, "marked_type":65, "tlvs":[{"tag":1012,"hex":"..."}],
//              ...}]} - the values exactly as the drive sent them;
//   no version (the first form): {"fn":..., "serial":..., "reports":[{"number":1,
//              "reasons":[3], "document":<the report's tree>}]} - the values written back from
//              the tree (texts in the drive's code page, numbers little-endian, times in
//              seconds, bytes from base64), and each reason as a 1101 value.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal_store/tlv/document.h"
#include "platform/error.h"

namespace utils::restore_registration {

// An export of 255 reports of a few kilobytes each, with their trees, stays well below this.
inline constexpr std::size_t kMaxExportSize = 8u << 20;

struct ExportedReport {
  int number = 0;
  fiscal_store::ArchiveDocument archive;  // as the drive would hand it out
};

struct Export {
  int version = 1;
  std::string fn;      // the drive's number
  std::string serial;  // the serial number of the register the export was made on
  std::vector<ExportedReport> reports;
};

// The export's text read: "не выгрузка restore_registration" (not a JSON object, no reports, a
// marker of another program, nesting deeper than 128 levels), "выгрузка версии N: читаются
// версии 1 и 2", or "выгрузка повреждена: <where>: <what>" naming the report and the value (or
// a drive number that is not up to 16 digits: it goes into the tables as it stands).
platform::Result<Export> DecodeExport(std::string_view text);

// The file at `path` read as ReadPlainFile reads (at most kMaxExportSize) and decoded.
platform::Result<Export> ReadExport(const std::string& path);

}  // namespace utils::restore_registration
