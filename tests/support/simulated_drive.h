#pragma once
// The simulated fiscal drive on a pseudo-terminal with the register's real connection attached
// to it: the real framing, the drive's power line as a FIFO in a scratch directory, power-cycles
// without their pauses. The connection is the process-wide Transport_con while the drive lives.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "fiscal_store/transport/power.h"
#include "fiscal_store/transport/transport.h"
#include "fnsim/scenario.h"
#include "fnsim/simulator.h"
#include "platform/error.h"
#include "platform/serial_port.h"

namespace testsupport {

class SimulatedDrive {
 public:
  SimulatedDrive() = default;
  SimulatedDrive(const SimulatedDrive&) = delete;
  SimulatedDrive& operator=(const SimulatedDrive&) = delete;

  ~SimulatedDrive() {
    namespace transport = fiscal_store::transport;
    transport::Transport_con.reset();
    transport::SetPowerSettings({});
    if (sim_) sim_->Stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // Starts the drive of `scenario` and connects the register's side to it.
  platform::Status Start(fnsim::Scenario scenario) {
    using namespace std::chrono_literals;
    namespace transport = fiscal_store::transport;
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-drive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return platform::Fail("mkdtemp failed");
    dir_ = pattern;
    fnsim::SimulatorOptions options;
    options.PowerFile = dir_ / "fn_power";
    sim_ = std::make_unique<fnsim::Simulator>(std::move(scenario), options);
    if (auto started = sim_->Start(); !started) return started;

    transport::PowerSettings power;
    power.controlFile = options.PowerFile.string();
    power.sleep = [](std::chrono::milliseconds) {};
    transport::SetPowerSettings(power);

    auto port = platform::OpenSerialPort(sim_->SlavePath(), 115200);
    if (!port) return std::unexpected(port.error());
    auto con = std::make_shared<transport::RS232_con>();
    con->Attach(std::move(*port), 5s);
    transport::Transport_con = con;
    return {};
  }

  fnsim::Simulator& Sim() { return *sim_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<fnsim::Simulator> sim_;
};

}  // namespace testsupport
