/*
 * Stands in for the device state behind the GetterSetter interface, so that tests can see which
 * modes and turns the code under test sets. Mode, details, change list and turn share one mutex,
 * and getters return copies, so a test can inspect them while other threads report. The remaining
 * getters return fixed values, and their setters discard what they are given.
 */
#pragma once
// A device state for the db tests: it keeps the mode, the fatal-detail history and the turn,
// and records every SetMode and SetTurn call. The other operations keep plain values.

#include <mutex>
#include <utility>
#include <vector>

#include "kxtypes/state/getter_setter.h"

namespace db::testing {

namespace st = kxtypes::state;

class FakeState : public st::GetterSetter {
 public:
  // One SetMode call with its arguments as given, including calls whose detail is DetailNone.
  struct ModeChange {
    st::DeviceMode Mode;
    st::DeviceFatalDetail Detail;
    friend bool operator==(const ModeChange&, const ModeChange&) = default;
  };

  std::vector<ModeChange> ModeChanges() const {
    std::lock_guard l(mu_);
    return modeChanges_;
  }
  // Counts calls, not changes: setting the same turn again or a null one counts too.
  int SetTurnCalls() const {
    std::lock_guard l(mu_);
    return setTurnCalls_;
  }

  std::string GetAfterStartFNSerial() const override { return {}; }
  kxtypes::Cashier GetCashier() const override { return 0; }
  std::string GetDataRoot() const override { return "."; }
  bool GetDeviceLocked() const override { return false; }
  std::chrono::system_clock::time_point GetDeviceLockedTill() const override { return {}; }
  std::shared_ptr<kxtypes::Doc> GetDoc() const override { return nullptr; }
  std::vector<st::DeviceFatalDetail> GetFatalDetails() const override {
    std::lock_guard l(mu_);
    return details_;
  }
  std::string GetFileForHash() const override { return "KX.bin"; }
  std::vector<std::uint8_t> GetFileHash() const override { return {}; }
  std::vector<std::string> GetIP() const override { return {}; }
  kxtypes::fn::DocNumber GetLastDocInTurn() const override { return {}; }
  // Gives DetailNone while no detail has been recorded, since back() on an empty vector is
  // undefined.
  st::DeviceFatalDetail GetLastFatalDetails() const override {
    std::lock_guard l(mu_);
    return details_.empty() ? st::DetailNone : details_.back();
  }
  std::string GetLogFileName() const override { return {}; }
  st::DeviceMode GetMode() const override {
    std::lock_guard l(mu_);
    return mode_;
  }
  kxtypes::regparm::RegistrationParameters GetRegistrationParameters(
      st::RegistrationParametersStore) const override {
    return {};
  }
  std::string GetSerialNumber() const override { return {}; }
  std::shared_ptr<kxtypes::Turn> GetTurn() const override {
    std::lock_guard l(mu_);
    return turn_;
  }
  std::string GetUserAddress() const override { return {}; }
  std::string GetUserName() const override { return {}; }
  kxtypes::regparm::TaxMode GetUserTaxType() const override { return {}; }

  void SetAfterStartFNSerial(std::string) const override {}
  void SetCashier(kxtypes::Cashier) const override {}
  void SetDeviceLocked(bool) const override {}
  void SetDeviceLockedTill(std::chrono::system_clock::time_point) const override {}
  void SetDoc(std::shared_ptr<kxtypes::Doc>) const override {}
  void SetFileForHash(std::string) const override {}
  void SetFileHash(std::vector<std::uint8_t>) const override {}
  void SetLastDocInTurn(kxtypes::fn::DocNumber) const override {}
  void SetLogFileName(std::string) const override {}
  // DetailNone is kept out of details_ but still recorded in modeChanges_. After one call with
  // DetailDB and one with DetailNone there are two mode changes and one detail, and the mode is
  // that of the second call. Details are never cleared, so repeated failures add up.
  void SetMode(st::DeviceMode mode, st::DeviceFatalDetail detail) const override {
    std::lock_guard l(mu_);
    mode_ = mode;
    if (detail != st::DetailNone) details_.push_back(detail);
    modeChanges_.push_back({mode, detail});
  }
  void SetRegistrationParameters(const kxtypes::regparm::RegistrationParameters&,
                                 st::RegistrationParametersStore) const override {}
  // Keeps shared ownership of the turn, so GetTurn hands back the same object and not a copy of
  // it.
  void SetTurn(std::shared_ptr<kxtypes::Turn> turn) const override {
    std::lock_guard l(mu_);
    turn_ = std::move(turn);
    ++setTurnCalls_;
  }

 private:
  // The interface declares its setters const, so the lock and all that they modify have to be
  // mutable.
  mutable std::mutex mu_;
  mutable st::DeviceMode mode_;
  mutable std::vector<st::DeviceFatalDetail> details_;
  mutable std::vector<ModeChange> modeChanges_;
  mutable std::shared_ptr<kxtypes::Turn> turn_;
  mutable int setTurnCalls_ = 0;
};

}  // namespace db::testing
