// The registration dialog on whatever an operator or a script types: the input is the lines of
// standard input. The report is the demo drive's kind of report, without 1117 and 1207 so that
// both kinds of question are met, with an escape sequence in 1021 and an agent flag beyond its
// bits. The run must end (every question takes a line, the end of the input stops it), a save
// may only happen after a line answering "Сохранить в БД?", and nothing a terminal acts on
// reaches the console: what is printed is UTF-8 without control characters but tab and line
// feed, whatever was typed or reported.
// The tables are defined once over no store, and the cell store's writes are made to fail
// without touching the disk: a save stops at its first field, which the dialog reports.
#include <fcntl.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "db/detail.h"
#include "fn/tags/tags.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "tables/tables.h"
#include "utils/restore_registration/console.h"
#include "utils/restore_registration/dialog.h"

namespace {

using utils::restore_registration::Console;

class LinesConsole final : public Console {
 public:
  std::deque<std::string> lines;
  std::size_t reads = 0;
  bool saveAsked = false;
  std::string out;

  std::optional<std::string> ReadLine() override {
    ++reads;
    if (lines.empty()) return std::nullopt;
    auto l = std::move(lines.front());
    lines.pop_front();
    return l;
  }
  // The dialog writes each question and each step in a call of its own; what the operator
  // typed comes back only inside a longer line ("Вы ввели: [...]"), so exact calls tell them
  // apart.
  void Write(std::string_view text) override {
    if (text == "Сохранить в БД? [y/N]") saveAsked = true;
    if (text == "Сохранение в таблице 100\n") savedBeforeAsking = savedBeforeAsking || !saveAsked;
    out.append(text);
  }
  bool savedBeforeAsking = false;
  void WriteError(std::string_view) override {}
};

const fn::tags::Tag& report() {
  static const fn::tags::TagPtr doc = [] {
    platform::log::SetLevel(platform::log::Level::Panic);
    // Every file the store would write is refused: a save fails, and nothing is written.
    static struct ReadOnly : platform::FileSystemWrapper {
      int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) == 0) {
          return FileSystemWrapper::Open(path, flags, mode);
        }
        errno = EROFS;
        return -1;
      }
    } readOnly;
    db::detail::SetCellFileSystem(&readOnly);
    tables::Init();
    fn::tags::Init("3.5.66", false, fn::tags::common::kV1_05);
    using fn::tags::NewTag;
    return NewTag(
        1, {NewTag(1018, {std::string("7701234560  ")}),
            NewTag(1037, {std::string("0001234567002579")}), NewTag(1062, {std::uint8_t{2}}),
            NewTag(1056, {std::uint8_t{1}}), NewTag(1048, {std::string("ООО <Ромашка>")}),
            NewTag(1021, {std::string("Иванов \x1b[2J\r")}), NewTag(1057, {std::uint8_t{0x80}}),
            NewTag(1013, {std::string("12345678901234567890")})});
  }();
  return *doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fn::tags::Tag& doc = report();
  LinesConsole console;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    const auto eol = in.find('\n');
    console.lines.emplace_back(in.substr(0, eol));
    in.remove_prefix(eol == std::string_view::npos ? in.size() : eol + 1);
  }
  const std::size_t given = console.lines.size();
  auto st = utils::restore_registration::RunDialog(
      doc, "9960440300123456", console, {.keep = false, .serial = "12345678901234567890"});
  // Each question read one line, and at most one read found the input ended.
  FUZZ_CHECK(console.reads <= given + 1);
  if (console.reads == given + 1) FUZZ_CHECK(!st.has_value());
  // Nothing is saved before the question of saving was put and answered.
  FUZZ_CHECK(!console.savedBeforeAsking);
  // Only printable text, tab and line feed reach the console.
  for (std::size_t i = 0; i < console.out.size();) {
    const auto d = platform::utf8::Decode(console.out, i);
    FUZZ_CHECK(d.valid);
    FUZZ_CHECK(!((d.c < 0x20 && d.c != '\t' && d.c != '\n') || (d.c >= 0x7F && d.c <= 0x9F)));
    i += d.width;
  }
  // A run that went to its end printed both tables.
  if (st.has_value()) FUZZ_CHECK(console.out.find("\nТаблица 200\n") != std::string::npos);
  return 0;
}
