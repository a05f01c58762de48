#pragma once
// The utility's run sequence.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/json_decode.h"
#include "utils/restore_registration/console.h"

namespace utils::restore_registration {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 2;

// How long the run waits for the drive's status and expiry answers. The defaults are the
// run's own; an object "RestoreRegistration" in hardware.json may replace them (a value below
// 1 brings all three back to their defaults).
struct RunSettings {
  int StatusTimeout = 10;  // seconds per status attempt
  int StatusAttempts = 3;
  int ExpirationTimeout = 10;  // seconds
  // Seconds each exchange of a report's reading waits (the opening and every value): a drive
  // that falls silent in the middle of a report stops the run after this, not after the port's
  // own time-out (600 s in the packaged configuration).
  int ArchiveTimeout = 10;
};

// The settings from hardware.json of `folder` (empty: the working directory) over the defaults.
RunSettings ReadRunSettings(const std::filesystem::path& folder = {});

// Runs the whole sequence on `console` and gives the process exit status: 0 when the job was
// done, 2 after an option error or any failure (its text is logged at fatal level, on
// standard error).
int Run(const std::vector<std::string>& args, Console& console = StandardConsole());

}  // namespace utils::restore_registration

template <>
struct platform::RecordFields<utils::restore_registration::RunSettings> {
  using T = utils::restore_registration::RunSettings;
  static constexpr auto fields = std::tuple{Field("StatusTimeout", &T::StatusTimeout),
                                            Field("StatusAttempts", &T::StatusAttempts),
                                            Field("ExpirationTimeout", &T::ExpirationTimeout),
                                            Field("ArchiveTimeout", &T::ArchiveTimeout)};
};
