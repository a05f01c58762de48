#pragma once
// Runs a program (normally the restore_registration utility) against the simulated fiscal
// drive, the way an operator would at the register: in a fresh working directory, with
// scripted answers on standard input, and records what it printed, its exit status, what it
// asked the drive and how it switched the drive's power.
//
// Each run:
//   1. makes a temporary working directory (kept while the RunResult lives);
//   2. starts the simulated drive from `scenarioJson` on a pseudo-terminal, with its power
//      FIFO "fn_power" inside the working directory;
//   3. writes `files` there (sub-directories are made); in their text "${FN_PORT}" becomes the
//      drive's terminal path and "${WORK_DIR}" the working directory. With `writePortFile`,
//      fn_port.json names the drive's terminal, keeping the other keys of files["fn_port.json"]
//      when that is a JSON object (anything else is written as it stands);
//   4. runs the program there with KX_FN_POWER_FILE (the FIFO) and KX_FN_RESET_PAUSE_MS=0 added
//      to this process's environment, then `env` over both;
//   5. feeds `stdinText` and closes standard input, collects standard output and error, and
//      kills the program's whole process group when `timeout` runs out;
//   6. stops the drive and copies its record into the result.
// A harness failure (bad scenario, no terminal) is reported as a gtest failure and leaves
// exitStatus at -1 with the reason in `err`.
//
// Set KX_E2E_KEEP=1 in the environment to keep the working directories for a look afterwards
// (their paths are printed on standard error).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// A directory made under the system's temporary directory and removed, with everything in it,
// by the destructor. Move-only.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  void remove();
  std::filesystem::path path_;
};

// Every member has a default so that designated initializers may name only what they need.
struct RunOptions {
  std::string scenarioJson{};                  // the drive's scenario (JSON text; empty: defaults)
  std::vector<std::string> args{};             // program arguments ("${FN_PORT}" as in files)
  std::string stdinText{};                     // operator answers
  std::map<std::string, std::string> files{};  // written into the working directory first
  // Symbolic links made in the working directory after the files: name -> target (e.g.
  // "data" -> a directory that several runs share).
  std::map<std::string, std::filesystem::path> links{};
  std::map<std::string, std::string> env{};  // extra environment
  std::chrono::seconds timeout{120};         // kill the program after this
  bool writePortFile = true;                 // point fn_port.json at the drive
};

struct RunResult {
  int exitStatus = -1;  // -1 if killed by the timeout or a signal
  bool timedOut = false;
  std::string out, err;                             // standard output and standard error
  std::vector<std::vector<std::uint8_t>> requests;  // requests the simulated drive received
  std::vector<char> power;                          // what was written to the power line, in order
  std::filesystem::path workDir;  // exists as long as this result (its `dir`) lives
  TempDir dir;                    // owns workDir

  // The text of a file in the working directory ("" when it cannot be read).
  std::string ReadFile(const std::filesystem::path& relative) const;
  // The settings cells the run's data folder holds: file name ("100_1_6.tbl") -> content.
  std::map<std::string, std::string> Cells() const;
  // Standard output without the line that names the copy a save made (its name holds the
  // time): what two runs of the same job have in common.
  std::string OutWithoutCopyName() const;
  // The fatal line of the log without its time stamp ("fatal ..."); empty when there is none.
  std::string FatalLine() const;
  // The requests as upper-case hex lines: {"31", "30", "32", "44 01 FF FF", "47"}.
  std::vector<std::string> RequestsHex() const;
};

// The utility's path as built (KX_UTILITY_PATH); empty when it is not part of the build.
std::string UtilityPath();
// Runs the utility; a gtest failure when it is not built (guard with GTEST_SKIP on UtilityPath()).
// In a cross build it runs through the emulator the tests run under (KX_TARGET_EMULATOR).
RunResult RunUtility(const RunOptions& options);
// Runs the program at `path` as it is (a program of the machine running the test).
RunResult RunCommand(const std::string& path, const RunOptions& options);

}  // namespace e2e
