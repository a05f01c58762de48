// Arbitrary bytes as the export that -from is given, read the way -from reads it, and each of
// its reports decoded as from the drive. Besides "no crash", checks that an export that reads
// has reports numbered 1 to 255, each once, of a version this utility writes, with values that
// fit their length fields; and that decoding a report gives a tree or a reason, never both.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "../fuzz_check.h"
#include "fn/tags/tags.h"
#include "platform/log.h"
#include "utils/restore_registration/from_export.h"
#include "utils/restore_registration/registrations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace utils::restore_registration;
  static const bool ready = [] {
    platform::log::SetLevel(platform::log::Level::Panic);
    fn::tags::Init("3.5.66", false, fn::tags::common::kV1_05);
    return true;
  }();
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto exported = DecodeExport(text);
  if (!exported) {
    FUZZ_CHECK(!exported.error().Message().empty());
    return 0;
  }
  FUZZ_CHECK(exported->version >= 1 && exported->version <= kExportVersion);
  FUZZ_CHECK(!exported->reports.empty());
  std::set<int> numbers;
  for (const auto& r : exported->reports) {
    FUZZ_CHECK(r.number >= 1 && r.number <= 255);
    FUZZ_CHECK(numbers.insert(r.number).second);
    FUZZ_CHECK(r.archive.DocType == 1);
    for (const auto& v : r.archive.Tlvs) FUZZ_CHECK(v.Len == v.Data.size());
    const RegistrationReport report = ReportFromArchive(r.number, r.archive);
    FUZZ_CHECK(report.error.has_value() != (report.document != nullptr));
  }
  return 0;
}
