#include "utils/restore_registration/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace utils::restore_registration {
namespace {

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
    std::string problem;
    auto o = ParseOptions(c.args, &problem);
    ASSERT_TRUE(o.has_value()) << problem;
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
    std::string problem = "unset";
    EXPECT_FALSE(ParseOptions(args, &problem).has_value());
    EXPECT_EQ(!problem.empty(), isProblem) << problem;
  }
}

TEST(ParseOptions, CanRunAgain) {
  std::string problem;
  ASSERT_FALSE(ParseOptions({"rr", "-x"}, &problem).has_value());
  auto o = ParseOptions({"rr", "-doc-db", "again.db"}, &problem);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->docDBName, "again.db");
}

TEST(Usage, ListsEveryOptionWithHelpAndDefault) {
  auto u = Usage("restore_registration");
  EXPECT_THAT(u, testing::HasSubstr("-doc-db"));
  EXPECT_THAT(u, testing::HasSubstr("DB for documents file name (default \"data/KXdoc.db\")"));
  EXPECT_THAT(u, testing::HasSubstr("-table-db"));
  EXPECT_THAT(
      u, testing::HasSubstr("DB for tables and registers file name (default \"data/KXtable.db\")"));
  EXPECT_THAT(u, testing::HasSubstr("  -keep\n    \tasks nothing: keeps every value"));
}

}  // namespace
}  // namespace utils::restore_registration
