#pragma once
// The demo drive's scenario, which the dialog's tests start from, and the answers that keep
// every parameter as it is.

#include <fstream>
#include <sstream>
#include <string>

#include "support/build_paths.h"

namespace e2e {

// The text of a shipped scenario file (its path as the build gives it).
inline std::string ScenarioFile(const char* path) {
  std::ifstream in(testsupport::FromExecutable(path));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The demo drive's scenario text.
inline std::string DemoScenario() { return ScenarioFile(KX_DEMO_SCENARIO); }

// `n` answers `line` (empty: the value shown is kept).
inline std::string Lines(int n, const std::string& line = "") {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

}  // namespace e2e
