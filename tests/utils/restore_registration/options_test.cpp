#include "utils/restore_registration/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace utils::restore_registration {
namespace {

// One accepted command line and the fields it must give. keep defaults to false, so a row that
// leaves it out also checks that the switch stays off.
struct Case {
  std::vector<std::string> args;
  std::string doc, table;
  bool keep = false;
};

TEST(ParseOptions, AcceptedForms) {
  const std::vector<Case> cases = {
      {{"rr"}, "data/KXdoc.db", "data/KXtable.db"},
      {{"rr", "-doc-db", "a.db"}, "a.db", "data/KXtable.db"},
      {{"rr", "-doc-db=a.db"}, "a.db", "data/KXtable.db"},
      {{"rr", "--doc-db", "a.db"}, "a.db", "data/KXtable.db"},
      {{"rr", "--doc-db=a.db", "-table-db", "t.db"}, "a.db", "t.db"},
      {{"rr", "-table-db=/var/x/t.db", "--doc-db=a.db"}, "a.db", "/var/x/t.db"},
      {{"rr", "-doc-db", "a.db", "-doc-db", "b.db"}, "b.db", "data/KXtable.db"},
      {{"rr", "-keep"}, "data/KXdoc.db", "data/KXtable.db", true},
      {{"rr", "--keep", "-doc-db", "a.db"}, "a.db", "data/KXtable.db", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    const Options* o = &parsed->options;
    EXPECT_EQ(o->docDBName, c.doc);
    EXPECT_EQ(o->tableDBName, c.table);
    EXPECT_EQ(o->keep, c.keep);
  }
}

TEST(ParseOptions, RefusedForms) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      // arguments, whether a problem (rather than a help request) is reported
      {{"rr", "-h"}, false},
      {{"rr", "-help"}, false},
      {{"rr", "--help"}, false},
      {{"rr", "-x"}, true},
      {{"rr", "-verbose"}, true},
      {{"rr", "-doc"}, true},  // an abbreviation is not the option
      {{"rr", "-d", "x.db"}, true},
      {{"rr", "-doc-db"}, true},  // no value
      {{"rr", "-table-db"}, true},
      {{"rr", "-doc-db", "a.db", "-nope=1"}, true},
      {{"rr", "-kee"}, true},
      {{"rr", "-keep=1"}, true},
      // An empty database name would be a temporary database that is gone after the run.
      {{"rr", "-doc-db="}, true},
      {{"rr", "--table-db", ""}, true},
  };
  for (const auto& [args, isProblem] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto parsed = ParseOptions(args);
    EXPECT_EQ(!parsed.has_value(), isProblem);
    if (parsed) {
      EXPECT_EQ(parsed->mode, Mode::Help);
    } else {
      EXPECT_NE(parsed.error().Message(), "");
    }
  }
}

TEST(ParseOptions, CanRunAgain) {
  ASSERT_FALSE(ParseOptions({"rr", "-x"}).has_value());
  auto o = ParseOptions({"rr", "-doc-db", "again.db"});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->options.docDBName, "again.db");
}

// The mode follows from the options: a file to undo or restore from, then -list and -export;
// otherwise the run restores from the drive.
TEST(ParseOptions, TheModeOfEachCommandLine) {
  const std::pair<std::vector<std::string>, Mode> cases[] = {
      {{"rr"}, Mode::Restore},
      {{"rr", "-keep", "-report", "2"}, Mode::Restore},
      {{"rr", "-list"}, Mode::List},
      {{"rr", "-export", "-", "-report", "1"}, Mode::Export},
      {{"rr", "-undo", "b.json", "-keep"}, Mode::Undo},
      {{"rr", "-from", "x.json", "-report", "2"}, Mode::From},
      {{"rr", "-keep", "-h"}, Mode::Help},
      {{"rr", "-help", "-bogus"}, Mode::Help},
  };
  for (const auto& [args, mode] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto parsed = ParseOptions(args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    EXPECT_EQ(parsed->mode, mode);
  }
}

TEST(Usage, ListsEveryOptionWithHelpAndDefault) {
  auto u = Usage("restore_registration");
  EXPECT_THAT(u, testing::HasSubstr("-doc-db"));
  // The defaults quoted here are the ones AcceptedForms expects from a bare command line; a new
  // default has to be changed in both tests.
  EXPECT_THAT(u, testing::HasSubstr("DB for documents file name (default \"data/KXdoc.db\")"));
  EXPECT_THAT(u, testing::HasSubstr("-table-db"));
  EXPECT_THAT(
      u, testing::HasSubstr("DB for tables and registers file name (default \"data/KXtable.db\")"));
  // Pins the layout as well as the words: the option after two spaces, its help on the next line
  // after four spaces and a tab.
  EXPECT_THAT(u, testing::HasSubstr("  -keep\n    \tasks nothing: keeps every value"));
}

TEST(ParseOptions, TheRegistrationOptions) {
  struct Accepted {
    std::vector<std::string> args;
    bool keep, list;
    std::optional<int> report;
    std::optional<std::string> exportTo, undoFrom;
  };
  const Accepted accepted[] = {
      {{"rr", "-list"}, false, true, {}, {}, {}},
      {{"rr", "-list", "-report", "2"}, false, true, 2, {}, {}},
      {{"rr", "--report=255", "-keep"}, true, false, 255, {}, {}},
      {{"rr", "-report", "1"}, false, false, 1, {}, {}},
      {{"rr", "-export", "-"}, false, false, {}, "-", {}},
      {{"rr", "-export=out.json", "-report", "3"}, false, false, 3, "out.json", {}},
      {{"rr", "-undo", "data/backup/registration-20261215T183000Z.json", "-keep"},
       true,
       false,
       {},
       {},
       "data/backup/registration-20261215T183000Z.json"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    const Options* o = &parsed->options;
    EXPECT_EQ(o->keep, c.keep);
    EXPECT_EQ(o->list, c.list);
    EXPECT_EQ(o->report, c.report);
    EXPECT_EQ(o->exportTo, c.exportTo);
    EXPECT_EQ(o->undoFrom, c.undoFrom);
  }

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"rr", "-report"}, "flag provided but not defined or missing its value: -report"},
      {{"rr", "-report", "0"}, "-report takes a report number from 1 to 255: 0"},
      {{"rr", "-report", "256"}, "-report takes a report number from 1 to 255: 256"},
      {{"rr", "-report", "-1"}, "-report takes a report number from 1 to 255: -1"},
      {{"rr", "-report", "02"}, "-report takes a report number from 1 to 255: 02"},
      {{"rr", "-report", "2x"}, "-report takes a report number from 1 to 255: 2x"},
      {{"rr", "-report="}, "-report takes a report number from 1 to 255: "},
      {{"rr", "-export="}, "empty file name for -export"},
      {{"rr", "-undo", ""}, "empty file name for -undo"},
      {{"rr", "-list=1"}, "flag provided but not defined or missing its value: -list=1"},
      {{"rr", "-keep", "-list"}, "-keep does not go with -list or -export: they save nothing"},
      {{"rr", "-export", "-", "-keep"},
       "-keep does not go with -list or -export: they save nothing"},
      {{"rr", "-list", "-export", "x.json"}, "-list and -export do not go together"},
      {{"rr", "-undo", "b.json", "-list"},
       "-undo does not go with -list, -export, -report or -from: it reads no report"},
      {{"rr", "-undo", "b.json", "-report", "1"},
       "-undo does not go with -list, -export, -report or -from: it reads no report"},
      {{"rr", "-export", "x", "-undo", "b.json"},
       "-undo does not go with -list, -export, -report or -from: it reads no report"},
      // A word that is no option stops the parse; nothing after it may be dropped unsaid.
      {{"rr", "-keep", "report", "2"},
       "argument that is no option: report (every argument is an option, its value after it)"},
      {{"rr", "-keep", "--", "-report", "2"},
       "argument that is no option: -report (every argument is an option, its value after it)"},
      {{"rr", "stray", "-undo", "x"},
       "argument that is no option: stray (every argument is an option, its value after it)"},
      {{"rr", "-list", "-"},
       "argument that is no option: - (every argument is an option, its value after it)"},
      {{"rr", "-export", "a.json", "b.json"},
       "argument that is no option: b.json (every argument is an option, its value after it)"},
  };
  for (const auto& [args, problem] : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto parsed = ParseOptions(args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().Message(), problem);
  }
}

// The bench's options: a drive powered from outside and the serial device for the run.
TEST(ParseOptions, TheBenchOptions) {
  struct Case {
    std::vector<std::string> args;
    bool noPower;
    std::optional<std::string> port;
  };
  const Case accepted[] = {
      {{"rr"}, false, std::nullopt},
      {{"rr", "-no-power"}, true, std::nullopt},
      {{"rr", "--no-power", "-port", "/dev/ttyUSB0", "-keep"}, true, "/dev/ttyUSB0"},
      {{"rr", "-port=/dev/ttyACM1", "-list"}, false, "/dev/ttyACM1"},
  };
  {
    auto parsed =
        ParseOptions({"rr", "-from", "fleet/9960440300123456.json", "-report", "2", "-keep"});
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    const Options& from = parsed->options;
    EXPECT_EQ(from.fromFile, "fleet/9960440300123456.json");
    EXPECT_EQ(from.report, 2);
    EXPECT_TRUE(from.keep);
  }
  for (const auto& c : accepted) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    const Options* o = &parsed->options;
    EXPECT_EQ(o->noPower, c.noPower);
    EXPECT_EQ(o->port, c.port);
  }
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"rr", "-port="}, "empty device name for -port"},
      {{"rr", "-port"}, "flag provided but not defined or missing its value: -port"},
      {{"rr", "-no-power=1"}, "flag provided but not defined or missing its value: -no-power=1"},
      {{"rr", "-no"}, "flag provided but not defined or missing its value: -no"},
      {{"rr", "-from="}, "empty file name for -from"},
      {{"rr", "-from", "x.json", "-list"}, "-from does not go with -list or -export: it restores"},
      {{"rr", "-from", "x.json", "-export", "-"},
       "-from does not go with -list or -export: it restores"},
      {{"rr", "-undo", "b.json", "-from", "x.json"},
       "-undo does not go with -list, -export, -report or -from: it reads no report"},
  };
  for (const auto& [args, problem] : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto parsed = ParseOptions(args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().Message(), problem);
  }
  auto u = Usage("restore_registration");
  EXPECT_THAT(u, testing::HasSubstr("  -no-power\n"));
  EXPECT_THAT(u, testing::HasSubstr("  -port device\n"));
  EXPECT_THAT(u, testing::HasSubstr("  -from file\n"));
}

TEST(Usage, ListsTheRegistrationOptions) {
  auto u = Usage("restore_registration");
  // Only -list stands alone here; the other three headings must name the value they take.
  for (const char* line : {"  -list\n", "  -report n\n", "  -export file\n", "  -undo file\n"}) {
    EXPECT_THAT(u, testing::HasSubstr(line));
  }
  EXPECT_THAT(u, testing::HasSubstr("data/backup/registration-<UTC time>.json"));
  EXPECT_THAT(u, testing::HasSubstr("Exit status: 0 when the job was done, 2 otherwise."));
}

}  // namespace
}  // namespace utils::restore_registration
