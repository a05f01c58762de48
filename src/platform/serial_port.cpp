#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file.h"

namespace platform {
namespace {

struct BaudEntry {
  int baud;
  speed_t code;
};

constexpr std::array<BaudEntry, 18> kBauds{{{50, B50},
                                            {300, B300},
                                            {600, B600},
                                            {1200, B1200},
                                            {2400, B2400},
                                            {4800, B4800},
                                            {9600, B9600},
                                            {19200, B19200},
                                            {38400, B38400},
                                            {57600, B57600},
                                            {115200, B115200},
                                            {230400, B230400},
                                            {460800, B460800},
                                            {500000, B500000},
                                            {921600, B921600},
                                            {1000000, B1000000},
                                            {1500000, B1500000},
                                            {2000000, B2000000}}};

std::unexpected<Error> sysError(const std::string& what) {
  return Fail(what + ": " + ErrnoText(errno));
}

class TermiosPort final : public SerialPort {
 public:
  explicit TermiosPort(int fd) : fd_(fd) {}
  ~TermiosPort() override { ::close(fd_); }
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  Result<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
    ssize_t n;
    do {
      n = ::write(fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return sysError("write");
    answerPending_ = true;
    return static_cast<std::size_t>(n);
  }

  Result<std::size_t> Read(std::span<std::uint8_t> buffer,
                           std::chrono::nanoseconds timeout) override {
    if (buffer.empty()) return std::size_t{0};
    // What an earlier read brought along is handed out first, without a call.
    if (ahead_ < got_) return takeAhead(buffer);
    // Each read takes everything the port holds, up to the read-ahead's size, and hands out
    // what was asked: a frame that has arrived whole costs one call, however many pieces its
    // reader asks for. Bytes already in the port are taken at once (the descriptor does not
    // block). Right after a request the answer cannot be there yet, so the first read waits
    // first. Anything but bytes (nothing yet, end of file, an error) takes the waiting path
    // below, which tells them apart.
    if (!std::exchange(answerPending_, false)) {
      if (ssize_t n = ::read(fd_, readAhead_.data(), readAhead_.size()); n > 0) {
        return keepAhead(static_cast<std::size_t>(n), buffer);
      }
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd pfd{fd_, POLLIN, 0};
      int rc =
          ::poll(&pfd, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30)));
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) return sysError("read");
      if (rc == 0) return std::size_t{0};
      if (pfd.revents & (POLLERR | POLLNVAL)) return Fail("read: port error");
      ssize_t n = ::read(fd_, readAhead_.data(), readAhead_.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return sysError("read");
      if (n == 0) {
        // A hung-up line reads as end of file; give the rest of the time a chance, then report it.
        if (std::chrono::steady_clock::now() >= deadline) return std::size_t{0};
        if (pfd.revents & POLLHUP) return Fail("read: port hung up");
        continue;
      }
      return keepAhead(static_cast<std::size_t>(n), buffer);
    }
  }

  Status Flush() override {
    dropAhead();
    if (::tcflush(fd_, TCIOFLUSH) != 0) return sysError("flush");
    return {};
  }

  // Counts what the read-ahead still holds as arrived and unread, as it is.
  Result<std::size_t> DiscardInput() override {
    const std::size_t held = dropAhead();
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return sysError("discard input");
    // Nearly always nothing is waiting: then there is nothing to flush either.
    if (waiting > 0 && ::tcflush(fd_, TCIFLUSH) != 0) return sysError("discard input");
    return held + static_cast<std::size_t>(std::max(waiting, 0));
  }

 private:
  // The largest answer frame (start byte, length, 1,025 message bytes, check value) and more.
  static constexpr std::size_t kReadAhead = 2048;

  // `n` bytes have just been read into the read-ahead: hands out the first of them.
  std::size_t keepAhead(std::size_t n, std::span<std::uint8_t> buffer) {
    ahead_ = 0;
    got_ = n;
    return takeAhead(buffer);
  }

  std::size_t takeAhead(std::span<std::uint8_t> buffer) {
    const std::size_t n = std::min(buffer.size(), got_ - ahead_);
    std::memcpy(buffer.data(), readAhead_.data() + ahead_, n);
    ahead_ += n;
    return n;
  }

  std::size_t dropAhead() {
    const std::size_t held = got_ - ahead_;
    ahead_ = got_ = 0;
    return held;
  }

  int fd_;
  bool answerPending_ = false;  // a write since the last read
  // Bytes read from the port and not handed out yet: [ahead_, got_) of readAhead_.
  std::array<std::uint8_t, kReadAhead> readAhead_{};
  std::size_t ahead_ = 0;
  std::size_t got_ = 0;
};

}  // namespace

Result<std::unique_ptr<SerialPort>> OpenSerialPort(const std::string& path, int baud) {
  auto it = std::find_if(kBauds.begin(), kBauds.end(),
                         [baud](const BaudEntry& e) { return e.baud == baud; });
  if (it == kBauds.end()) return Fail("unsupported baud rate " + std::to_string(baud));
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return sysError("open " + path);
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    auto err = sysError("tcgetattr " + path);
    ::close(fd);
    return err;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, it->code);
  ::cfsetospeed(&tio, it->code);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    auto err = sysError("tcsetattr " + path);
    ::close(fd);
    return err;
  }
  return std::unique_ptr<SerialPort>(std::make_unique<TermiosPort>(fd));
}

Result<int> SerialPortBaud(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return sysError("tcgetattr");
  speed_t code = ::cfgetospeed(&tio);
  for (const auto& e : kBauds) {
    if (e.code == code) return e.baud;
  }
  return Fail("unknown baud code");
}

}  // namespace platform
