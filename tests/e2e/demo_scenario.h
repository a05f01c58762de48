#pragma once
// The demo drive's scenario, which the dialog's tests start from, and the answers that keep
// every parameter as it is.

#include <fstream>
#include <sstream>
#include <string>

#include "support/build_paths.h"

namespace e2e {

// The scenario file's text.
inline std::string DemoScenario() {
  std::ifstream in(testsupport::FromExecutable(KX_DEMO_SCENARIO));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `n` answers `line` (empty: the value shown is kept).
inline std::string Lines(int n, const std::string& line = "") {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

}  // namespace e2e
