#pragma once
// The simulated fiscal drive on a pseudo-terminal with the register's real connection attached
// to it: the real framing, the drive's power line as a FIFO in a scratch directory, power-cycles
// without their pauses. Line() is the connection the drive commands are given.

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
    fiscal_store::transport::SetPowerSettings({});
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
    line_ = std::make_unique<transport::RS232_con>();
    line_->Attach(std::move(*port), 5s);
    return {};
  }

  fnsim::Simulator& Sim() { return *sim_; }
  // The register's connection to the drive (after Start).
  fiscal_store::transport::FNTransport& Line() { return *line_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<fnsim::Simulator> sim_;
  std::unique_ptr<fiscal_store::transport::RS232_con> line_;
};

}  // namespace testsupport
