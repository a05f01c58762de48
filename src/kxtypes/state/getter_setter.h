#pragma once
// The device state as other packages see it: an abstract accessor, so that a package can read
// and change the register's run-time state without depending on the store that keeps it
// (package `state`, whose `state::GetterSetter` implements this interface).
//
// An implementation carries no data of its own and every operation is const: all handles
// reach the one process-wide record, so a handle may be copied freely, a const reference to a
// temporary handle is as good as any other, and every operation is safe from any thread.
// Holders that keep an accessor keep a std::shared_ptr<const GetterSetter> (or a reference
// to an object that outlives them).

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
#include "kxtypes/turn.h"

namespace kxtypes::state {

// Selects one of the two sets of registration parameters: 0 the set in force, any other
// value the copy kept beside it.
using RegistrationParametersStore = std::uint8_t;

class GetterSetter {
 public:
  virtual ~GetterSetter();

  // The fiscal drive's serial number noted after start ("" until set).
  virtual std::string GetAfterStartFNSerial() const = 0;
  virtual Cashier GetCashier() const = 0;
  // The data root directory: DATA_ROOT, or "." when it is unset or empty.
  virtual std::string GetDataRoot() const = 0;
  virtual bool GetDeviceLocked() const = 0;
  // The end of the device lock; the zero time point until set.
  virtual std::chrono::system_clock::time_point GetDeviceLockedTill() const = 0;
  // The open document, shared (not a copy); null when none.
  virtual std::shared_ptr<Doc> GetDoc() const = 0;
  // Every non-zero fatal detail set so far, oldest first, as it is at the call.
  virtual std::vector<DeviceFatalDetail> GetFatalDetails() const = 0;
  virtual std::string GetFileForHash() const = 0;
  // The hash of the file named by GetFileForHash; empty until set.
  virtual std::vector<std::uint8_t> GetFileHash() const = 0;
  // The IPv4 addresses of interface eth0, in dotted form.
  virtual std::vector<std::string> GetIP() const = 0;
  virtual fn::DocNumber GetLastDocInTurn() const = 0;
  // The most recent non-zero fatal detail; DetailNone before the first.
  virtual DeviceFatalDetail GetLastFatalDetails() const = 0;
  virtual std::string GetLogFileName() const = 0;
  virtual DeviceMode GetMode() const = 0;
  // A copy of the set chosen by `store`.
  virtual regparm::RegistrationParameters GetRegistrationParameters(
      RegistrationParametersStore store) const = 0;
  // Fields of the set in force (store 0).
  virtual std::string GetSerialNumber() const = 0;
  // The current turn, shared (not a copy); null when none.
  virtual std::shared_ptr<Turn> GetTurn() const = 0;
  virtual std::string GetUserAddress() const = 0;
  virtual std::string GetUserName() const = 0;
  virtual regparm::TaxMode GetUserTaxType() const = 0;

  virtual void SetAfterStartFNSerial(std::string serial) const = 0;
  virtual void SetCashier(Cashier cashier) const = 0;
  virtual void SetDeviceLocked(bool locked) const = 0;
  virtual void SetDeviceLockedTill(std::chrono::system_clock::time_point till) const = 0;
  // Replaces the document reference; null clears it.
  virtual void SetDoc(std::shared_ptr<Doc> doc) const = 0;
  virtual void SetFileForHash(std::string name) const = 0;
  // The first non-empty hash stays: once one is stored, later calls keep it.
  virtual void SetFileHash(std::vector<std::uint8_t> hash) const = 0;
  virtual void SetLastDocInTurn(fn::DocNumber number) const = 0;
  virtual void SetLogFileName(std::string name) const = 0;
  // Logs "Changing state from <old name> to <new name>" at debug level and sets the mode,
  // whatever its value (no transition is refused). A non-zero `detail` is appended to the
  // fatal-detail history and becomes the last fatal detail; DetailNone leaves both alone.
  virtual void SetMode(DeviceMode mode, DeviceFatalDetail detail) const = 0;
  // Copies `params` into the set chosen by `store`.
  virtual void SetRegistrationParameters(const regparm::RegistrationParameters& params,
                                         RegistrationParametersStore store) const = 0;
  // Replaces the turn reference; null clears it.
  virtual void SetTurn(std::shared_ptr<Turn> turn) const = 0;

 protected:
  GetterSetter() = default;
  GetterSetter(const GetterSetter&) = default;
  GetterSetter& operator=(const GetterSetter&) = default;
};

}  // namespace kxtypes::state
