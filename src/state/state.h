#pragma once
// The register's run-time state: one process-wide, in-memory record (mode and fatal-detail
// history, open turn and document, cashier, two sets of registration parameters, last
// document number, device lock, hashed file and its hash, local IP addresses, data root and
// log file name). Nothing here is written to disk.
//
// The record lives inside this package and is reached only through the handles below. A
// handle carries no data: every handle reads and writes the same record, so handles are
// copied and passed by value freely. One lock guards the record; every operation takes it
// for one read or one write, so all operations are safe from any thread. The lock guards
// the turn and document references, not the records behind them: callers that change a
// Turn or Doc in place arrange their own sharing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxtypes/codes.h"
#include "kxtypes/doc.h"
#include "kxtypes/fn/fn.h"
#include "kxtypes/regparm/inn.h"
#include "kxtypes/regparm/modes.h"
#include "kxtypes/regparm/registration_parameters.h"
#include "kxtypes/state/device_mode.h"
#include "kxtypes/state/fatal_detail.h"
#include "kxtypes/state/getter_setter.h"
#include "kxtypes/turn.h"

namespace state {

using kxtypes::Cashier;
using kxtypes::Doc;
using kxtypes::Turn;
using kxtypes::fn::DocNumber;
using kxtypes::regparm::INN;
using kxtypes::regparm::RegistrationParameters;
using kxtypes::regparm::TaxMode;
using kxtypes::state::DeviceFatalDetail;
using kxtypes::state::DeviceMode;
// 0 selects the set in force, any other value the copy.
using kxtypes::state::RegistrationParametersStore;
using TimePoint = std::chrono::system_clock::time_point;

// Completes the record at start-up: logs "Инициализация глобального состояния", takes the
// data root from DATA_ROOT ("." when unset or empty), empties the fatal-detail history,
// collects the IPv4 addresses of eth0 and names "KX.bin" as the file to hash. The mode and
// the other fields are left as they are.
void Init();

// Returns the record and the package variables to their values at program start (mode
// ModeAfterStart, empty history, no turn, no document, no hash...). For tests that need a
// fresh store; not for production code.
void Reset();

namespace detail {

// Every operation of the store, each written once: the implementation of the
// kxtypes::state::GetterSetter interface (GetUserInn is one more, outside it). The handles
// below expose it, all of it (GetterSetter) or the reading or the writing half.
class Operations : public kxtypes::state::GetterSetter {
 public:
  // Reading.
  std::string GetAfterStartFNSerial() const override;
  Cashier GetCashier() const override;
  std::string GetDataRoot() const override;
  bool GetDeviceLocked() const override;
  TimePoint GetDeviceLockedTill() const override;
  std::shared_ptr<Doc> GetDoc() const override;
  std::vector<DeviceFatalDetail> GetFatalDetails() const override;
  std::string GetFileForHash() const override;
  std::vector<std::uint8_t> GetFileHash() const override;
  std::vector<std::string> GetIP() const override;
  DocNumber GetLastDocInTurn() const override;
  DeviceFatalDetail GetLastFatalDetails() const override;
  std::string GetLogFileName() const override;
  DeviceMode GetMode() const override;
  RegistrationParameters GetRegistrationParameters(
      RegistrationParametersStore store) const override;
  std::string GetSerialNumber() const override;
  std::shared_ptr<Turn> GetTurn() const override;
  std::string GetUserAddress() const override;
  std::string GetUserName() const override;
  TaxMode GetUserTaxType() const override;
  INN GetUserInn() const;

  // Writing.
  void SetAfterStartFNSerial(std::string serial) const override;
  void SetCashier(Cashier cashier) const override;
  void SetDeviceLocked(bool locked) const override;
  void SetDeviceLockedTill(TimePoint till) const override;
  void SetDoc(std::shared_ptr<Doc> doc) const override;
  void SetFileForHash(std::string name) const override;
  // The first non-empty hash stays: later calls log "SKIP hash" at debug level and keep it;
  // otherwise "Set hash" is logged and `hash` stored.
  void SetFileHash(std::vector<std::uint8_t> hash) const override;
  void SetLastDocInTurn(DocNumber number) const override;
  void SetLogFileName(std::string name) const override;
  // See kxtypes::state::GetterSetter::SetMode.
  void SetMode(DeviceMode mode, DeviceFatalDetail detail) const override;
  void SetRegistrationParameters(const RegistrationParameters& params,
                                 RegistrationParametersStore store) const override;
  void SetTurn(std::shared_ptr<Turn> turn) const override;

 protected:
  Operations() = default;
  Operations(const Operations&) = default;
  Operations& operator=(const Operations&) = default;
};

}  // namespace detail

// The reading operations, plus SetTurn.
class Getter : private detail::Operations {
 public:
  using Operations::GetAfterStartFNSerial;
  using Operations::GetCashier;
  using Operations::GetDataRoot;
  using Operations::GetDeviceLocked;
  using Operations::GetDeviceLockedTill;
  using Operations::GetDoc;
  using Operations::GetFatalDetails;
  using Operations::GetFileForHash;
  using Operations::GetFileHash;
  using Operations::GetIP;
  using Operations::GetLastDocInTurn;
  using Operations::GetLastFatalDetails;
  using Operations::GetLogFileName;
  using Operations::GetMode;
  using Operations::GetRegistrationParameters;
  using Operations::GetSerialNumber;
  using Operations::GetTurn;
  using Operations::GetUserAddress;
  using Operations::GetUserInn;
  using Operations::GetUserName;
  using Operations::GetUserTaxType;
  using Operations::SetTurn;
};

// The writing operations.
class Setter : private detail::Operations {
 public:
  using Operations::SetAfterStartFNSerial;
  using Operations::SetCashier;
  using Operations::SetDeviceLocked;
  using Operations::SetDeviceLockedTill;
  using Operations::SetDoc;
  using Operations::SetFileForHash;
  using Operations::SetFileHash;
  using Operations::SetLastDocInTurn;
  using Operations::SetLogFileName;
  using Operations::SetMode;
  using Operations::SetRegistrationParameters;
};

// Both sets of operations; the implementation of the kxtypes::state::GetterSetter accessor
// that other packages accept. Copyable, stateless.
class GetterSetter final : public detail::Operations {
 public:
  GetterSetter() = default;
  GetterSetter(const GetterSetter&) = default;
  GetterSetter& operator=(const GetterSetter&) = default;
};

// A handle for holders that keep the accessor (one shared instance).
std::shared_ptr<const kxtypes::state::GetterSetter> Accessor();

}  // namespace state
