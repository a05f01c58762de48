#pragma once
// The utility's run sequence.

#include <string>
#include <vector>

namespace utils::restore_registration {

inline constexpr int kExitFailure = 2;

// Runs the whole sequence and gives the process exit status: 0 when the job was done, 2 after
// an option error or any failure (its text is written to standard error).
int Run(const std::vector<std::string>& args);

}  // namespace utils::restore_registration
