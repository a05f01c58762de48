// The regression suite of captures: tests/captures/NAME.json is what a drive answered (a
// scenario of the simulated drive, as -capture writes it), NAME.expected the run it is for (its
// options, answers and files) and what the utility did then: its exit status, its standard
// output, its fatal line and the cells it saved. Every capture is run again and must do the
// same. After a reviewed change, scripts/captures.sh update writes the results anew
// (KX_CAPTURES_UPDATE=1), keeping each run's options, answers and files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/build_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a run did, as NAME.expected keeps it.
Json resultOf(const e2e::RunResult& r) {
  Json cells = Json::object();
  for (const auto& [name, content] : r.Cells()) cells[name] = content;
  return Json{{"exit", r.exitStatus},
              {"fatal", r.FatalLine()},
              {"stdout", r.OutWithoutCopyName()},
              {"cells", std::move(cells)}};
}

TEST(CapturesTest, EveryCaptureRunsAsItDidWhenItWasRecorded) {
  if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  const fs::path dir = testsupport::FromExecutable(KX_CAPTURES_DIR);
  const bool update = std::getenv("KX_CAPTURES_UPDATE") != nullptr;
  std::vector<fs::path> captures;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".json") captures.push_back(e.path());
  }
  std::sort(captures.begin(), captures.end());
  ASSERT_FALSE(captures.empty()) << dir;
  for (const auto& capture : captures) {
    const std::string name = capture.stem().string();
    SCOPED_TRACE(name);
    const fs::path expectedPath = dir / (name + ".expected");
    ASSERT_TRUE(fs::exists(expectedPath)) << "no " << expectedPath.filename();
    Json expected = Json::parse(readText(expectedPath));
    e2e::RunOptions o;
    o.scenarioJson = readText(capture);
    o.args = expected.value("args", std::vector<std::string>{});
    o.stdinText = expected.value("stdin", std::string());
    o.files = expected.value("files", std::map<std::string, std::string>{});
    o.timeout = std::chrono::seconds(90);
    const auto r = e2e::RunUtility(o);
    ASSERT_FALSE(r.timedOut) << r.err;
    const Json got = resultOf(r);
    if (update) {
      for (const auto& [key, value] : got.items()) expected[key] = value;
      std::ofstream(expectedPath, std::ios::binary) << expected.dump(1) << "\n";
      continue;
    }
    for (const auto& [key, value] : got.items()) {
      EXPECT_EQ(expected.value(key, Json()), value) << key << "\n" << r.err.substr(0, 4000);
    }
  }
}

}  // namespace
