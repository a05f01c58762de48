// Arbitrary bytes as the save journal the cell store finds at start-up, read the way the store
// reads it. Besides "no crash", checks that every entry of a journal that reads names a cell
// file inside the cell directory (no separator, no "..", plain decimal numbers) or a side file
// in its backup folder (one separator, after "backup"), that a cell's content after the save
// is a cell file, and that the entries written again read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../fuzz_check.h"
#include "db/file_data.h"
#include "db/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = db::detail::DecodeJournal(text);
  if (!entries) {
    FUZZ_CHECK(entries.error().Message().starts_with("damaged journal: "));
    return 0;
  }
  for (const auto& e : *entries) {
    FUZZ_CHECK(e.file.find("..") == std::string::npos);
    if (db::detail::IsCellFileName(e.file)) {
      FUZZ_CHECK(e.file.find('/') == std::string::npos);
      // What a save writes is a cell file the store reads back.
      if (e.after) FUZZ_CHECK(db::DecodeFileData(*e.after).has_value());
    } else {
      FUZZ_CHECK(db::detail::IsSideFileName(e.file));
      FUZZ_CHECK(e.file.starts_with("backup/"));
      FUZZ_CHECK(e.file.find('/', 7) == std::string::npos);
    }
  }
  auto again = db::detail::DecodeJournal(db::detail::EncodeJournal(*entries));
  FUZZ_CHECK(again.has_value() && *again == *entries);
  return 0;
}
