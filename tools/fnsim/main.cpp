// fnsim: a simulated fiscal drive on a pseudo-terminal.
//
//   fnsim --scenario FILE [--power-file PATH] [--record FILE] [--run -- CMD ARGS...]
//
// Without --run it prints the terminal's path and serves until SIGINT or SIGTERM. With --run it
// points ./fn_port.json at the terminal, runs CMD with the power FIFO in KX_FN_POWER_FILE and
// exits with CMD's exit status.

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fnsim/port_file.h"
#include "fnsim/scenario.h"
#include "fnsim/simulator.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fnsim --scenario FILE [--power-file PATH] [--record FILE] [--run -- CMD ARGS...]\n"
    "  --scenario FILE    the drive's scenario (JSON, see tools/fnsim/README.md)\n"
    "  --power-file PATH  make the drive's power line a FIFO at PATH (with --run: ./fn_power)\n"
    "  --record FILE      write every request received to FILE, one line of hex bytes each\n"
    "  --run -- CMD...    point ./fn_port.json at the drive, run CMD, exit with its status\n";

// Also the exit status when the scenario, the simulator's start, the port file or fork fails.
constexpr int kUsageError = 2;

struct Options {
  std::string scenario;
  std::string powerFile;
  std::string record;
  bool run = false;
  std::vector<std::string> command;
};

// Takes both "--name value" and "--name=value"; a repeated option overwrites the earlier value. On
// nullopt the reason has already been printed, so main just exits.
std::optional<Options> parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--run") {
      o.run = true;
      // The "--" may be left out. Everything behind it belongs to the command, so fnsim's own
      // options must stand before --run.
      if (i + 1 < argc && std::string_view(argv[i + 1]) == "--") ++i;
      for (++i; i < argc; ++i) o.command.emplace_back(argv[i]);
      break;
    }
    if (arg == "-h" || arg == "--help") {
      fmt::print("{}", kUsage);
      std::exit(0);
    }
    std::string* target = nullptr;
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    if (name == "--scenario") target = &o.scenario;
    if (name == "--power-file") target = &o.powerFile;
    if (name == "--record") target = &o.record;
    if (target == nullptr) {
      fmt::print(stderr, "fnsim: unknown argument {}\n{}", arg, kUsage);
      return std::nullopt;
    }
    if (inlineValue) {
      *target = *inlineValue;
    } else if (i + 1 < argc) {
      *target = argv[++i];
    } else {
      fmt::print(stderr, "fnsim: {} needs a value\n{}", name, kUsage);
      return std::nullopt;
    }
  }
  if (o.scenario.empty()) {
    fmt::print(stderr, "fnsim: --scenario is required\n{}", kUsage);
    return std::nullopt;
  }
  if (o.run && o.command.empty()) {
    fmt::print(stderr, "fnsim: --run needs a command\n{}", kUsage);
    return std::nullopt;
  }
  return o;
}

// A file that cannot be opened counts as empty. The merge comes before the truncating open, so
// settings that MergePortFile refuses stay on disk as they were.
bool writePortFile(const std::string& slavePath) {
  std::string existing;
  if (std::ifstream in{std::string(fnsim::kPortFileName)}; in) {
    std::ostringstream text;
    text << in.rdbuf();
    existing = text.str();
  }
  auto merged = fnsim::MergePortFile(existing, slavePath);
  if (!merged) {
    fmt::print(stderr, "fnsim: {}\n", merged.error().Message());
    return false;
  }
  std::ofstream out(std::string(fnsim::kPortFileName), std::ios::trunc);
  out << *merged;
  // Closing flushes the buffer, so the test below also catches a write that fails this late.
  out.close();
  if (!out) {
    fmt::print(stderr, "fnsim: cannot write {}\n", fnsim::kPortFileName);
    return false;
  }
  return true;
}

// Runs the command with every signal unblocked, passes SIGINT and SIGTERM on to it and gives
// its exit status (128 + the signal's number when a signal ended it).
int runCommand(const std::vector<std::string>& command, const sigset_t& waited) {
  // execvp needs a null-terminated array of pointers. They borrow from `command`, which outlives
  // the call, and the array is built before fork so that the child allocates nothing.
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    fmt::print(stderr, "fnsim: fork: {}\n", std::strerror(errno));
    return kUsageError;
  }
  if (pid == 0) {
    // The signal mask survives exec; without this reset the command would start with SIGINT,
    // SIGTERM and SIGCHLD blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(argv[0], argv.data());
    // Only async-signal-safe calls between fork and exec.
    const char msg[] = "fnsim: cannot run the command\n";
    // The size leaves out the terminating zero. Status 127 is what shells give for a command that
    // cannot be found.
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, msg, sizeof msg - 1);
    ::_exit(127);
  }
  // The waited signals are blocked, so one that arrives between two turns, or before the first,
  // stays pending until sigwaitinfo takes it.
  for (;;) {
    siginfo_t info{};
    int sig = ::sigwaitinfo(&waited, &info);
    if (sig < 0) continue;  // EINTR
    if (sig == SIGCHLD) {
      // SIGCHLD also comes when the child is stopped or continued. WNOHANG makes waitpid return 0
      // then, and the loop goes on waiting instead of hanging here, deaf to SIGINT and SIGTERM.
      int status = 0;
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        // An exit with 3 gives 3; a command ended by SIGTERM (15) gives 143.
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      }
      continue;
    }
    ::kill(pid, sig);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parseArgs(argc, argv);
  if (!options) return kUsageError;

  auto scenario = fnsim::LoadScenario(options->scenario);
  if (!scenario) {
    fmt::print(stderr, "fnsim: {}\n", scenario.error().Message());
    return kUsageError;
  }

  fnsim::SimulatorOptions simOptions;
  if (options->run && options->powerFile.empty()) options->powerFile = "fn_power";
  // The path is made absolute so that it still holds for a command that changes its working
  // directory. If that fails, it is used as given.
  if (!options->powerFile.empty()) {
    std::error_code ec;
    simOptions.PowerFile = std::filesystem::absolute(options->powerFile, ec);
    if (ec) simOptions.PowerFile = options->powerFile;
  }
  simOptions.RecordFile = options->record;

  // Block the signals before the simulator's thread exists, so that only sigwaitinfo below
  // takes them.
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGINT);
  sigaddset(&waited, SIGTERM);
  // runCommand learns of the command's end through SIGCHLD; without --run there is no child to
  // wait for.
  if (options->run) sigaddset(&waited, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &waited, nullptr);

  // Both variables are inherited by the command, so they are set before it is forked. The last
  // argument 1 overwrites an existing power file setting, while 0 lets a pause already in the
  // environment win.
  if (options->run) {
    ::setenv("KX_FN_POWER_FILE", simOptions.PowerFile.c_str(), 1);
    ::setenv("KX_FN_RESET_PAUSE_MS", "0", 0);
  }

  fnsim::Simulator simulator(std::move(*scenario), simOptions);
  if (auto started = simulator.Start(); !started) {
    fmt::print(stderr, "{}\n", started.error().Message());
    return kUsageError;
  }

  if (!options->run) {
    fmt::print("{}\n", simulator.SlavePath());
    // Output to a pipe is buffered, and the process now waits for a signal; without the flush a
    // script reading the path would get nothing.
    std::fflush(stdout);
    int sig = 0;
    ::sigwait(&waited, &sig);
    simulator.Stop();
    return 0;
  }

  // The file must name the terminal before the command starts and looks for it.
  if (!writePortFile(simulator.SlavePath())) return kUsageError;
  int status = runCommand(options->command, waited);
  simulator.Stop();
  return status;
}
