// Arbitrary bytes as the copy that -undo is given, read the way -undo reads it. Besides "no
// crash", checks that a copy that reads names only cells of row 1 of tables 100 and 200,
// fields 1 to 18, each once, with values the store can write, and that it reads back the same
// once written again.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "../fuzz_check.h"
#include "utils/restore_registration/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace utils::restore_registration;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto backup = DecodeBackup(text);
  if (!backup) return 0;
  FUZZ_CHECK(!backup->cells.empty());
  std::set<std::pair<int, int>> seen;
  for (const auto& c : backup->cells) {
    FUZZ_CHECK(c.table == 100 || c.table == 200);
    FUZZ_CHECK(c.field >= 1 && c.field <= 18);
    FUZZ_CHECK(seen.emplace(c.table, c.field).second);
    if (c.file) FUZZ_CHECK(c.file->Bytes().has_value());
  }
  auto again = DecodeBackup(EncodeBackup(*backup));
  FUZZ_CHECK(again.has_value() && *again == *backup);
  return 0;
}
