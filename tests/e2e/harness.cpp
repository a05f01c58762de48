#include "e2e/harness.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "fnsim/port_file.h"
#include "fnsim/scenario.h"
#include "fnsim/simulator.h"
#include "fnsim/unique_fd.h"
#include "platform/file.h"
#include "platform/quote.h"
#include "platform/trim.h"
#include "support/build_paths.h"
#include "support/target_emulator.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;
using fnsim::UniqueFd;
using Clock = std::chrono::steady_clock;

// Unset, empty and exactly "0" mean the directories are deleted; any other value, even "no", keeps
// them.
bool keepDirs() {
  const char* keep = std::getenv("KX_E2E_KEEP");
  return keep != nullptr && *keep != '\0' && std::string_view(keep) != "0";
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

bool writeFile(const fs::path& path, const std::string& text, std::string& error) {
  // An error here is dropped on purpose of the later check: without the folder the file does not
  // open, and that is reported below.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the check that follows also sees a write that fails only at the
  // end.
  out.close();
  if (!out) {
    error = fmt::format("harness: cannot write {}", path.string());
    return false;
  }
  return true;
}

// A failure of the harness itself: reported to gtest and kept in the result.
RunResult harnessFailure(RunResult r, const std::string& message) {
  ADD_FAILURE() << message;
  r.err = message;
  return r;
}

// The environment of the child: ours, then the drive's variables, then the test's.
std::vector<std::string> childEnvironment(const fs::path& powerFile,
                                          const std::map<std::string, std::string>& extra) {
  // Keyed by name, so a later assignment replaces an earlier one and the child gets each name
  // once.
  std::map<std::string, std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry = *e;
    // Split at the first '=' only: "A=b=c" gives the name "A" and the value "b=c".
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  env["KX_FN_POWER_FILE"] = powerFile.string();
  env["KX_FN_RESET_PAUSE_MS"] = "0";
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

struct Pipe {
  UniqueFd read, write;
};

bool makePipe(Pipe& p) {
  int fds[2];
  // Close-on-exec drops the child's original descriptors when the program starts; the copies made
  // by dup2 lack the flag and stay. Otherwise the program would hold the write end of its own
  // stdin and never see end of input.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read.Reset(fds[0]);
  p.write.Reset(fds[1]);
  return true;
}

void ignoreSigpipeOnce() {
  // Writing operator answers to a program that has already gone must not kill the test.
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// The text of a file of /proc ("" when it cannot be read).
std::string procText(pid_t pid, const char* name) {
  return platform::ReadFile(fmt::format("/proc/{}/{}", pid, name)).value_or("");
}

// What a program that ran out of its time was doing, for the failure it makes: its command
// line (a program run by the emulator shows the emulator first; a child that has not yet
// started the program shows the test's own), its state, its threads and where the kernel has
// it waiting.
std::string describeProcess(pid_t pid) {
  std::string command = procText(pid, "cmdline");
  // The kernel separates the arguments with NUL bytes; the one after the last argument becomes a
  // trailing blank, trimmed next.
  std::replace(command.begin(), command.end(), '\0', ' ');
  while (!command.empty() && command.back() == ' ') command.pop_back();
  const std::string stat = procText(pid, "stat");
  // For "42 (a) b) S 1" the last ") " is the one before "S", so the state is read correctly
  // despite the bracket in the name.
  const auto end = stat.rfind(") ");  // the state follows the name, which may hold anything
  const std::string state = end == std::string::npos ? "?" : stat.substr(end + 2, 1);
  std::string threads = "?";
  std::istringstream status(procText(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) threads = std::string(platform::TrimSpace(line.substr(8)));
  }
  const std::string wchan = procText(pid, "wchan");
  return fmt::format("[{}], state {}, threads {}, waiting in {}", command, state, threads,
                     wchan.empty() ? "?" : wchan);
}

// Feeds stdin, drains stdout and stderr, reaps the child, enforces the deadline.
void superviseChild(pid_t pid, Pipe& in, Pipe& out, Pipe& err, const RunOptions& options,
                    RunResult& r) {
  auto deadline = Clock::now() + options.timeout;
  std::size_t written = 0;
  // With no answers to give, the program meets end of input at its first read instead of waiting
  // until the deadline.
  if (options.stdinText.empty()) in.write.Reset();
  // A blocking write of a long text could stall on a full pipe while the child itself waits for
  // its output to be drained.
  if (in.write.Valid()) ::fcntl(in.write.Get(), F_SETFL, O_NONBLOCK);

  bool exited = false;
  bool killed = false;
  int status = 0;
  Clock::time_point exitedAt{};
  std::array<char, 65536> buf{};
  for (;;) {
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      exitedAt = Clock::now();
    }
    // The exit alone is not enough: output written just before it may still sit in the pipes, so
    // both must reach end of file first.
    if (exited && !out.read.Valid() && !err.read.Valid()) break;
    auto now = Clock::now();
    bool lingering =
        exited && now - exitedAt > std::chrono::seconds(2);  // children keep pipes open
    // Happens at most once. The negative pid addresses the whole process group, which reaches
    // descendants that still hold the output pipes open; their end lets the loop finish.
    if (!killed && (now >= deadline || lingering)) {
      if (!exited) {
        r.err += fmt::format("harness: the program did not end in {} s and was killed: {}\n",
                             options.timeout.count(), describeProcess(pid));
      }
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      killed = true;
      // A child that had already exited is not timed out, even if its descendants had to be
      // killed, so its own exit status is kept.
      r.timedOut = !exited;
    }

    // which[i]: 0 standard input, 1 standard output, 2 standard error.
    std::array<pollfd, 3> fds{};
    // Closed streams take no slot, so a slot's index does not tell its stream. With stdout closed
    // and the other two open, slot 0 is stderr and slot 1 is stdin.
    std::array<int, 3> which{};
    nfds_t n = 0;
    auto watch = [&](const UniqueFd& fd, short events, int stream) {
      if (!fd.Valid()) return;
      fds[n] = {fd.Get(), events, 0};
      which[n++] = stream;
    };
    watch(out.read, POLLIN, 1);
    watch(err.read, POLLIN, 2);
    watch(in.write, POLLOUT, 0);
    ::poll(fds.data(), n, 20);  // short: the child's exit is noticed by waitpid above
    for (nfds_t i = 0; i < n; ++i) {
      // A hang-up or error also counts: the read or write below then returns the result that
      // closes this end.
      if (fds[i].revents == 0) continue;
      if (which[i] == 0) {
        auto w = ::write(in.write.Get(), options.stdinText.data() + written,
                         options.stdinText.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A full pipe or an interrupted call is retried on a later turn. With SIGPIPE ignored, a
        // reader that has gone shows up here as an ordinary error.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == options.stdinText.size()) {
          in.write.Reset();  // all given (or nobody reads any more): end of input
        }
        continue;
      }
      auto& pipe = which[i] == 1 ? out : err;
      auto& text = which[i] == 1 ? r.out : r.err;
      auto got = ::read(pipe.read.Get(), buf.data(), buf.size());
      if (got > 0) {
        text.append(buf.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        pipe.read.Reset();
      }
    }
  }
  // -1 stands for both a timeout and a death by signal.
  r.exitStatus = (!r.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// mkdtemp fills in the X's inside `pattern` itself. On failure the path stays empty, which
// runProgram checks before it does anything else.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kx-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() { remove(); }

// The source is left with an empty path, so its destructor does not delete the directory now owned
// here.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

// An empty path means nothing is owned. Errors of the deletion are ignored, since this also runs
// from the destructor.
void TempDir::remove() {
  if (path_.empty()) return;
  if (keepDirs()) {
    fmt::print(stderr, "e2e: kept {}\n", path_.string());
  } else {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  path_.clear();
}

// Looks only at the top level of data, so tables in subfolders such as data/backup are not
// counted. A missing folder gives an empty map.
std::map<std::string, std::string> RunResult::Cells() const {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(workDir / "data", ec)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".tbl")) out[name] = ReadFile(fs::path("data") / name);
  }
  return out;
}

std::string RunResult::OutWithoutCopyName() const {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (!line.starts_with("Прежние значения сохранены в ")) kept += line + "\n";
  }
  return kept;
}

// Returns the first such line from the word "fatal" on, without what precedes it or the newline:
// "x fatal y" gives "fatal y". Empty when there is none.
std::string RunResult::FatalLine() const {
  const auto at = err.find(" fatal ");
  if (at == std::string::npos) return {};
  return err.substr(at + 1, err.find('\n', at) - at - 1);
}

// A missing file reads as an empty string, the same as an empty file.
std::string RunResult::ReadFile(const std::filesystem::path& relative) const {
  std::ifstream in(workDir / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> RunResult::RequestsHex() const {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(platform::HexBytes(r));
  return out;
}

std::string UtilityPath() { return testsupport::FromExecutable(KX_UTILITY_PATH); }

namespace {

// Runs `command` (the program, or an emulator and the program) with the options' arguments.
RunResult runProgram(std::vector<std::string> command, const RunOptions& options) {
  ignoreSigpipeOnce();
  RunResult r;
  if (r.dir.Path().empty())
    return harnessFailure(std::move(r), "harness: cannot make a temporary directory");
  r.workDir = r.dir.Path();

  auto scenario = fnsim::ParseScenario(options.scenarioJson.empty() ? "{}" : options.scenarioJson);
  if (!scenario) return harnessFailure(std::move(r), scenario.error().Message());
  fnsim::SimulatorOptions simOptions;
  simOptions.PowerFile = r.workDir / "fn_power";
  fnsim::Simulator drive(std::move(*scenario), simOptions);
  if (auto started = drive.Start(); !started) {
    return harnessFailure(std::move(r), started.error().Message());
  }
  const std::string port = drive.SlavePath();

  std::string error;
  auto expand = [&](const std::string& text) {
    return replaceAll(replaceAll(text, "${FN_PORT}", port), "${WORK_DIR}", r.workDir.string());
  };
  for (const auto& [name, text] : options.files) {
    if (options.writePortFile && name == fnsim::kPortFileName) continue;
    if (!writeFile(r.workDir / name, expand(text), error))
      return harnessFailure(std::move(r), error);
  }
  for (const auto& [name, target] : options.links) {
    std::error_code ec;
    fs::create_symlink(target, r.workDir / name, ec);
    if (ec) return harnessFailure(std::move(r), "harness: link " + name + ": " + ec.message());
  }
  if (options.writePortFile) {
    std::string given;
    if (auto f = options.files.find(std::string(fnsim::kPortFileName)); f != options.files.end()) {
      given = expand(f->second);
    }
    auto merged = fnsim::MergePortFile(given, port);
    if (!writeFile(r.workDir / fnsim::kPortFileName, merged ? *merged : given, error)) {
      return harnessFailure(std::move(r), error);
    }
  }

  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  std::vector<std::string> args = std::move(command);
  for (const auto& a : options.args) args.push_back(expand(a));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto envStrings = childEnvironment(simOptions.PowerFile, options.env);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string workDir = r.workDir.string();
  static constexpr char kExecFailed[] = "harness: cannot run the program\n";

  Pipe in, out, err;
  if (!makePipe(in) || !makePipe(out) || !makePipe(err)) {
    return harnessFailure(std::move(r), fmt::format("harness: pipe: {}", std::strerror(errno)));
  }
  pid_t pid = ::fork();
  if (pid < 0)
    return harnessFailure(std::move(r), fmt::format("harness: fork: {}", std::strerror(errno)));
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(in.read.Get(), STDIN_FILENO);
    ::dup2(out.write.Get(), STDOUT_FILENO);
    ::dup2(err.write.Get(), STDERR_FILENO);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(workDir.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, kExecFailed, sizeof kExecFailed - 1);
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so that a kill of the group cannot come before the child's own
  in.read.Reset();
  out.write.Reset();
  err.write.Reset();

  superviseChild(pid, in, out, err, options, r);

  drive.Stop();
  r.requests = drive.Requests();
  r.power = drive.PowerEvents();
  return r;
}

}  // namespace

RunResult RunUtility(const RunOptions& options) {
  if (UtilityPath().empty()) {
    return harnessFailure(RunResult{}, "harness: restore_registration is not part of this build");
  }
  // A program of this build: through the emulator when the build is a cross build.
  std::vector<std::string> command = testsupport::TargetEmulator();
  command.push_back(UtilityPath());
  return runProgram(std::move(command), options);
}

// Starts the program directly, without the emulator. The path is not searched for in PATH, and a
// relative one is resolved from the work directory.
RunResult RunCommand(const std::string& path, const RunOptions& options) {
  return runProgram({path}, options);
}

}  // namespace e2e
