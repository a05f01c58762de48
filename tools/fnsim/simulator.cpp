#include "fnsim/simulator.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/quote.h"

namespace fnsim {
namespace {

// Takes the reason from errno, so call it straight after the call that failed.
platform::Status sysFail(std::string_view what) {
  return platform::Fail(fmt::format("fnsim: {}: {}", what, std::strerror(errno)));
}

// Without raw mode the terminal layer would echo bytes, translate carriage returns and act on
// control characters, which corrupts binary frames.
bool makeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Reads the flags first and adds one bit, so the others stay set. The two commands must be a pair:
// F_GETFD with F_SETFD, or F_GETFL with F_SETFL.
bool setFlag(int fd, int getCmd, int setCmd, int flag) {
  int flags = ::fcntl(fd, getCmd);
  return flags >= 0 && ::fcntl(fd, setCmd, flags | flag) == 0;
}

// Reads everything `fd` (non-blocking) holds now.
std::vector<std::uint8_t> readAvailable(int fd) {
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 4096> buf{};
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      out.insert(out.end(), buf.begin(), buf.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return out;  // EAGAIN, end of file or an error: nothing more now
  }
}

}  // namespace

// The idle reset is read from options_, not from the parameter, which has been moved from by then.
// This needs options_ to be declared before responder_ in the class.
Simulator::Simulator(Scenario scenario, SimulatorOptions options)
    : options_(std::move(options)), responder_(std::move(scenario), options_.FrameIdleReset) {}

Simulator::~Simulator() { Stop(); }

platform::Status Simulator::Start() {
  if (started_) return platform::Fail("fnsim: the simulator was already started");
  started_ = true;

  int m = -1;
  int s = -1;
  if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return sysFail("openpty");
  master_.Reset(m);
  slave_.Reset(s);
  std::array<char, 256> name{};
  if (::ttyname_r(s, name.data(), name.size()) != 0) return sysFail("ttyname");
  if (!makeRaw(s) || !makeRaw(m)) return sysFail("raw mode");
  if (!setFlag(m, F_GETFD, F_SETFD, FD_CLOEXEC) || !setFlag(s, F_GETFD, F_SETFD, FD_CLOEXEC) ||
      !setFlag(m, F_GETFL, F_SETFL, O_NONBLOCK)) {
    return sysFail("fcntl");
  }

  wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_.Valid()) return sysFail("eventfd");

  if (!options_.PowerFile.empty()) {
    const auto path = options_.PowerFile.string();
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISFIFO(st.st_mode)) {
        return platform::Fail(fmt::format("fnsim: power file {} exists and is not a FIFO", path));
      }
      if (::unlink(path.c_str()) != 0) return sysFail(fmt::format("remove {}", path));
    }
    if (::mkfifo(path.c_str(), 0644) != 0) return sysFail(fmt::format("mkfifo {}", path));
    fifoMade_ = true;
    // Open for reading and writing: the open does not wait for a writer, and the FIFO never
    // reports an end of file between the register's writes.
    fifo_.Reset(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fifo_.Valid()) return sysFail(fmt::format("open {}", path));
  }

  if (!options_.RecordFile.empty()) {
    record_.open(options_.RecordFile, std::ios::trunc);
    if (!record_) {
      return platform::Fail(fmt::format("fnsim: cannot write {}", options_.RecordFile.string()));
    }
  }

  {
    std::lock_guard lock(mu_);
    slavePath_ = name.data();
    running_ = true;
  }
  thread_ = std::thread([this] { serve(); });
  return {};
}

void Simulator::Stop() {
  // A repeated Stop, or one after a failed Start, has no thread to join and goes straight to the
  // cleanup.
  if (thread_.joinable()) {
    stopping_ = true;
    std::uint64_t one = 1;
    // Wakes the thread from a poll that may have no timeout. The descriptors are closed only after
    // the join, because the thread uses them to the end.
    [[maybe_unused]] auto n = ::write(wake_.Get(), &one, sizeof one);
    thread_.join();
  }
  {
    // Changed under the lock so that a waiter cannot miss it between testing its condition and
    // going to sleep.
    std::lock_guard lock(mu_);
    running_ = false;
  }
  changed_.notify_all();
  fifo_.Reset();
  if (fifoMade_) {
    ::unlink(options_.PowerFile.c_str());
    fifoMade_ = false;
  }
  master_.Reset();
  slave_.Reset();
  wake_.Reset();
  if (record_.is_open()) record_.close();
}

void Simulator::serve() {
  std::deque<Pending> pending;
  while (!stopping_) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {wake_.Get(), POLLIN, 0};
    auto now = Clock::now();
    bool due = !pending.empty() && pending.front().Due <= now;
    // POLLOUT is asked for only when an answer is due; otherwise a writable terminal would end
    // every poll at once and the loop would spin.
    fds[count++] = {master_.Get(), static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0};
    if (fifo_.Valid()) fds[count++] = {fifo_.Get(), POLLIN, 0};
    int timeout = -1;
    if (!pending.empty() && !due) {
      // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and a busy loop
      // until the answer is due.
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending.front().Due - now);
      timeout = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
    }
    if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) break;
    if (stopping_) break;
    takeInput(pending);
    writeDue(pending);
    changed_.notify_all();
  }
  // What the register wrote just before the stop still counts.
  takeInput(pending);
  // Answers not yet due are dropped with the queue. Waiters learn of these last requests from the
  // notification in Stop.
  writeDue(pending);
}

void Simulator::takeInput(std::deque<Pending>& pending) {
  // The line first, then the FIFO: see the header.
  auto bytes = readAvailable(master_.Get());
  std::vector<std::uint8_t> switches;
  if (fifo_.Valid()) switches = readAvailable(fifo_.Get());
  if (bytes.empty() && switches.empty()) return;

  auto now = Clock::now();
  std::vector<std::vector<std::uint8_t>> newRequests;
  {
    std::lock_guard lock(mu_);
    // Switches are applied before the bytes. As the FIFO was read after the line, a switch written
    // before a request is already in hand when that request is handled.
    for (auto c : switches) {
      power_.push_back(static_cast<char>(c));
      bool wasOn = responder_.PowerOn();
      responder_.PowerLine(static_cast<char>(c));
      if (wasOn && !responder_.PowerOn()) pending.clear();  // a drive without power sends nothing
    }
    auto before = responder_.Requests().size();
    for (auto& t : responder_.Receive(bytes, now)) {
      // The queue keeps the order of the answers, and only its front is tested for being due. If
      // one answer has a delay of 500 ms and the next has none, the second still waits for the
      // first.
      pending.push_back({now + t.Delay, std::move(t.Bytes)});
    }
    const auto& all = responder_.Requests();
    // Copies only what this round added: with 3 requests before and 5 now, those at index 3 and 4.
    // The copy lets the file be written without holding the lock.
    newRequests.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  if (record_.is_open()) {
    for (const auto& r : newRequests) record_ << platform::HexBytes(r) << '\n';
    record_.flush();
  }
}

void Simulator::writeDue(std::deque<Pending>& pending) {
  auto now = Clock::now();
  while (!pending.empty() && pending.front().Due <= now) {
    auto& p = pending.front();
    // Reached once an answer has been written in full, and also for an answer that had no bytes
    // from the start.
    if (p.Bytes.empty()) {
      pending.pop_front();
      continue;
    }
    ssize_t n = ::write(master_.Get(), p.Bytes.data(), p.Bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;  // the terminal is full: POLLOUT tells when to go on
      pending.clear();              // the line is gone: nobody hears the drive any more
      return;
    }
    // A write may take only part: if 4 of 10 bytes go out, the other 6 stay at the front and are
    // tried next.
    p.Bytes.erase(p.Bytes.begin(), p.Bytes.begin() + n);
  }
}

std::string Simulator::SlavePath() const {
  std::lock_guard lock(mu_);
  return slavePath_;
}

std::vector<std::vector<std::uint8_t>> Simulator::Requests() const {
  std::lock_guard lock(mu_);
  return responder_.Requests();
}

std::vector<char> Simulator::PowerEvents() const {
  std::lock_guard lock(mu_);
  return power_;
}

bool Simulator::PowerOn() const {
  std::lock_guard lock(mu_);
  return responder_.PowerOn();
}

std::size_t Simulator::DiscardedBytes() const {
  std::lock_guard lock(mu_);
  return responder_.DiscardedBytes();
}

std::size_t Simulator::Resends() const {
  std::lock_guard lock(mu_);
  return responder_.Resends();
}

// The result depends on the count alone, so it is true if enough requests came in before a stop or
// the timeout. A stop ends the wait early.
bool Simulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, timeout,
                    [&] { return responder_.Requests().size() >= count || !running_; });
  return responder_.Requests().size() >= count;
}

bool Simulator::WaitForPowerEvents(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, timeout, [&] { return power_.size() >= count || !running_; });
  return power_.size() >= count;
}

}  // namespace fnsim
