#include "state/state.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/log.h"
#include "state/local_addresses.h"

namespace state {
namespace {

struct globalState {
  DeviceMode mode;
  // Every non-zero detail ever set, oldest first; only grows (Init empties it once).
  std::vector<DeviceFatalDetail> fatalDetails;
  std::shared_ptr<Turn> turn;
  std::shared_ptr<Doc> doc;
  Cashier cashier = 0;
  std::string fileForHash;
  // Empty until the first non-empty hash; never replaced afterwards.
  std::vector<std::uint8_t> fileHash;
  std::vector<std::string> ips;
  RegistrationParameters registrationParametersCurrent;
  RegistrationParameters registrationParametersCopy;
  DeviceFatalDetail lastFatalDetail;
  DocNumber lastDocInTurn;
  std::string afterStartFNSerial;
  bool deviceLocked = false;
  TimePoint deviceLockedTill{};
};

// The one lock of the record. Every access below holds it for one read or one write; the
// package variables dataRoot and logFileName, and the fields afterStartFNSerial and ips, are
// guarded by it too, so that none of them can be read while another thread writes it. While
// it is held nothing is called out of the package except the logger and the mode names.
std::mutex gsMutex;
globalState gs;
std::string dataRoot;
std::string logFileName;

using Lock = std::lock_guard<std::mutex>;

// A copy of `field` (of the record or a package variable) taken under the lock.
template <class T>
T locked(const T& field) {
  Lock lock(gsMutex);
  return field;
}

// Replaces `field` under the lock.
template <class T, class V>
void lockedSet(T& field, V&& value) {
  Lock lock(gsMutex);
  field = std::forward<V>(value);
}

RegistrationParameters& chosen(RegistrationParametersStore store) {
  return store == 0 ? gs.registrationParametersCurrent : gs.registrationParametersCopy;
}

}  // namespace

void Init() {
  platform::log::Info("Инициализация глобального состояния");
  const char* env = std::getenv("DATA_ROOT");
  std::string root = env != nullptr && *env != '\0' ? env : ".";
  // Listed and logged before the lock is taken: the host calls may take their time.
  std::vector<InterfaceAddress> addresses = ListInterfaceAddresses();
  std::vector<std::string> ips = SelectLocalIPs(addresses);

  Lock lock(gsMutex);
  dataRoot = std::move(root);
  gs.fatalDetails.clear();
  gs.ips = std::move(ips);
  gs.fileForHash = "KX.bin";
}

void Reset() {
  Lock lock(gsMutex);
  gs = globalState{};
  dataRoot.clear();
  logFileName.clear();
}

std::shared_ptr<const kxtypes::state::GetterSetter> Accessor() {
  static const auto accessor = std::make_shared<const GetterSetter>();
  return accessor;
}

// ---- The operations: one lock-holding read or write each ----

namespace detail {

std::string Operations::GetAfterStartFNSerial() const { return locked(gs.afterStartFNSerial); }
Cashier Operations::GetCashier() const { return locked(gs.cashier); }
std::string Operations::GetDataRoot() const { return locked(dataRoot); }
bool Operations::GetDeviceLocked() const { return locked(gs.deviceLocked); }
TimePoint Operations::GetDeviceLockedTill() const { return locked(gs.deviceLockedTill); }
std::shared_ptr<Doc> Operations::GetDoc() const { return locked(gs.doc); }
std::vector<DeviceFatalDetail> Operations::GetFatalDetails() const {
  return locked(gs.fatalDetails);
}
std::string Operations::GetFileForHash() const { return locked(gs.fileForHash); }
std::vector<std::uint8_t> Operations::GetFileHash() const { return locked(gs.fileHash); }
std::vector<std::string> Operations::GetIP() const { return locked(gs.ips); }
DocNumber Operations::GetLastDocInTurn() const { return locked(gs.lastDocInTurn); }
DeviceFatalDetail Operations::GetLastFatalDetails() const { return locked(gs.lastFatalDetail); }
std::string Operations::GetLogFileName() const { return locked(logFileName); }
DeviceMode Operations::GetMode() const { return locked(gs.mode); }
RegistrationParameters Operations::GetRegistrationParameters(
    RegistrationParametersStore store) const {
  return locked(chosen(store));
}
std::shared_ptr<Turn> Operations::GetTurn() const { return locked(gs.turn); }

// Fields of the set in force.
INN Operations::GetUserInn() const { return GetRegistrationParameters(0).UserINN; }
std::string Operations::GetUserName() const { return GetRegistrationParameters(0).Name; }
std::string Operations::GetUserAddress() const { return GetRegistrationParameters(0).Address; }
TaxMode Operations::GetUserTaxType() const { return GetRegistrationParameters(0).TaxMode; }
std::string Operations::GetSerialNumber() const {
  return GetRegistrationParameters(0).SerialNumber;
}

void Operations::SetAfterStartFNSerial(std::string serial) const {
  lockedSet(gs.afterStartFNSerial, std::move(serial));
}
void Operations::SetCashier(Cashier cashier) const { lockedSet(gs.cashier, cashier); }
void Operations::SetDeviceLocked(bool locked) const { lockedSet(gs.deviceLocked, locked); }
void Operations::SetDeviceLockedTill(TimePoint till) const { lockedSet(gs.deviceLockedTill, till); }
void Operations::SetDoc(std::shared_ptr<Doc> doc) const { lockedSet(gs.doc, std::move(doc)); }
void Operations::SetFileForHash(std::string name) const {
  lockedSet(gs.fileForHash, std::move(name));
}
void Operations::SetLastDocInTurn(DocNumber number) const { lockedSet(gs.lastDocInTurn, number); }
void Operations::SetLogFileName(std::string name) const { lockedSet(logFileName, std::move(name)); }
void Operations::SetTurn(std::shared_ptr<Turn> turn) const { lockedSet(gs.turn, std::move(turn)); }

void Operations::SetFileHash(std::vector<std::uint8_t> hash) const {
  Lock lock(gsMutex);
  if (!gs.fileHash.empty()) {
    platform::log::Debug("SKIP hash");
    return;
  }
  platform::log::Debug("Set hash");
  gs.fileHash = std::move(hash);
}

void Operations::SetMode(DeviceMode mode, DeviceFatalDetail detail) const {
  Lock lock(gsMutex);
  platform::log::Debugf("Changing state from {} to {}", gs.mode.String(), mode.String());
  gs.mode = mode;
  if (detail != kxtypes::state::DetailNone) {
    gs.fatalDetails.push_back(detail);
    gs.lastFatalDetail = detail;
  }
}

void Operations::SetRegistrationParameters(const RegistrationParameters& params,
                                           RegistrationParametersStore store) const {
  Lock lock(gsMutex);
  chosen(store) = params;
}

}  // namespace detail
}  // namespace state
