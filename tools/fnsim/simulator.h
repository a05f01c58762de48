#pragma once
// The simulated fiscal drive on a pseudo-terminal. Start() opens the terminal pair (both sides
// raw) and serves the master side on a thread of its own; the register under test opens
// SlavePath() as its serial port. With a power file the simulator also makes a FIFO there and
// reads what the register writes into it: '1' switches the drive off, '0' on.
//
// The line and the power FIFO are served by the same thread, and the line is read before the
// FIFO: a power switch the register made before writing a request is therefore always seen
// before that request. (The terminal itself hands bytes on with a short delay, so bytes written
// just before a power switch may still be heard after it.)
//
// Thread-safety: every accessor may be called from any thread while the simulator runs and
// after it stopped. Start() and Stop() belong to the owner's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fnsim/responder.h"
#include "fnsim/scenario.h"
#include "fnsim/unique_fd.h"
#include "platform/error.h"

namespace fnsim {

struct SimulatorOptions {
  // Where to make the power FIFO; empty: the drive has no power line (always on). An old FIFO
  // at that path is replaced; any other kind of file there makes Start() fail. The FIFO is
  // removed by Stop().
  std::filesystem::path PowerFile;
  // Where to write every request received, one line of upper-case hex bytes each ("44 03 FF FF"),
  // as it arrives; empty: nowhere.
  std::filesystem::path RecordFile;
  // A partial request frame is dropped after this long without a byte (zero: never).
  std::chrono::milliseconds FrameIdleReset{500};
};

class Simulator {
 public:
  explicit Simulator(Scenario scenario, SimulatorOptions options = {});
  // Stops the simulator.
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the terminal pair (and the power FIFO and record file) and starts serving.
  // A simulator starts once.
  platform::Status Start();
  // Handles what is still waiting on the line, ends the thread, closes the terminal and removes
  // the FIFO. Safe to call more than once and without Start().
  void Stop();

  // The slave side's device path ("/dev/pts/N"); empty before Start().
  std::string SlavePath() const;

  // Every request received with the power on (command byte and data), in order.
  std::vector<std::vector<std::uint8_t>> Requests() const;
  // Every character written to the power line, in order.
  std::vector<char> PowerEvents() const;
  bool PowerOn() const;
  // Bytes received that were no good request: noise, bad frames, anything heard while off.
  std::size_t DiscardedBytes() const;
  // Resend requests (0x05) received.
  std::size_t Resends() const;

  // Wait until at least `count` requests (power characters) have been received; false when
  // `timeout` ran out first or the simulator stopped.
  [[nodiscard]] bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  [[nodiscard]] bool WaitForPowerEvents(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Pending {
    Clock::time_point Due;
    std::vector<std::uint8_t> Bytes;
  };

  void serve();
  // Reads what the line and the power FIFO hold and lets the drive react.
  void takeInput(std::deque<Pending>& pending);
  // Writes the due answers; stops at the first that the terminal cannot take now.
  void writeDue(std::deque<Pending>& pending);

  SimulatorOptions options_;
  std::string slavePath_;
  UniqueFd master_;
  UniqueFd slave_;  // kept open so the master never sees a hang-up between the register's opens
  UniqueFd fifo_;
  UniqueFd wake_;
  bool fifoMade_ = false;
  std::ofstream record_;  // serve thread only
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  Responder responder_;      // guarded by mu_
  std::vector<char> power_;  // guarded by mu_
  bool running_ = false;     // guarded by mu_
};

}  // namespace fnsim
