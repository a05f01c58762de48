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

const RegistrationParameters& chosen(RegistrationParametersStore store) {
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

// ---- Getter ----

DeviceMode Getter::GetMode() const {
  Lock lock(gsMutex);
  return gs.mode;
}

std::vector<DeviceFatalDetail> Getter::GetFatalDetails() const {
  Lock lock(gsMutex);
  return gs.fatalDetails;
}

DeviceFatalDetail Getter::GetLastFatalDetails() const {
  Lock lock(gsMutex);
  return gs.lastFatalDetail;
}

std::shared_ptr<Turn> Getter::GetTurn() const {
  Lock lock(gsMutex);
  return gs.turn;
}

std::shared_ptr<Doc> Getter::GetDoc() const {
  Lock lock(gsMutex);
  return gs.doc;
}

Cashier Getter::GetCashier() const {
  Lock lock(gsMutex);
  return gs.cashier;
}

std::string Getter::GetFileForHash() const {
  Lock lock(gsMutex);
  return gs.fileForHash;
}

std::vector<std::uint8_t> Getter::GetFileHash() const {
  Lock lock(gsMutex);
  return gs.fileHash;
}

bool Getter::GetDeviceLocked() const {
  Lock lock(gsMutex);
  return gs.deviceLocked;
}

TimePoint Getter::GetDeviceLockedTill() const {
  Lock lock(gsMutex);
  return gs.deviceLockedTill;
}

std::vector<std::string> Getter::GetIP() const {
  Lock lock(gsMutex);
  return gs.ips;
}

RegistrationParameters Getter::GetRegistrationParameters(RegistrationParametersStore store) const {
  Lock lock(gsMutex);
  return chosen(store);
}

INN Getter::GetUserInn() const { return GetRegistrationParameters(0).UserINN; }
std::string Getter::GetUserName() const { return GetRegistrationParameters(0).Name; }
std::string Getter::GetUserAddress() const { return GetRegistrationParameters(0).Address; }
TaxMode Getter::GetUserTaxType() const { return GetRegistrationParameters(0).TaxMode; }
std::string Getter::GetSerialNumber() const { return GetRegistrationParameters(0).SerialNumber; }

std::string Getter::GetDataRoot() const {
  Lock lock(gsMutex);
  return dataRoot;
}

std::string Getter::GetLogFileName() const {
  Lock lock(gsMutex);
  return logFileName;
}

DocNumber Getter::GetLastDocInTurn() const {
  Lock lock(gsMutex);
  return gs.lastDocInTurn;
}

std::string Getter::GetAfterStartFNSerial() const {
  Lock lock(gsMutex);
  return gs.afterStartFNSerial;
}

void Getter::SetTurn(std::shared_ptr<Turn> turn) const {
  Lock lock(gsMutex);
  gs.turn = std::move(turn);
}

// ---- Setter ----

void Setter::SetMode(DeviceMode mode, DeviceFatalDetail detail) const {
  Lock lock(gsMutex);
  platform::log::Debugf("Changing state from {} to {}", gs.mode.String(), mode.String());
  gs.mode = mode;
  if (detail != kxtypes::state::DetailNone) {
    gs.fatalDetails.push_back(detail);
    gs.lastFatalDetail = detail;
  }
}

void Setter::SetRegistrationParameters(const RegistrationParameters& params,
                                       RegistrationParametersStore store) const {
  Lock lock(gsMutex);
  (store == 0 ? gs.registrationParametersCurrent : gs.registrationParametersCopy) = params;
}

void Setter::SetDoc(std::shared_ptr<Doc> doc) const {
  Lock lock(gsMutex);
  gs.doc = std::move(doc);
}

void Setter::SetCashier(Cashier cashier) const {
  Lock lock(gsMutex);
  gs.cashier = cashier;
}

void Setter::SetFileForHash(std::string name) const {
  Lock lock(gsMutex);
  gs.fileForHash = std::move(name);
}

void Setter::SetFileHash(std::vector<std::uint8_t> hash) const {
  Lock lock(gsMutex);
  if (!gs.fileHash.empty()) {
    platform::log::Debug("SKIP hash");
    return;
  }
  platform::log::Debug("Set hash");
  gs.fileHash = std::move(hash);
}

void Setter::SetDeviceLocked(bool locked) const {
  Lock lock(gsMutex);
  gs.deviceLocked = locked;
}

void Setter::SetDeviceLockedTill(TimePoint till) const {
  Lock lock(gsMutex);
  gs.deviceLockedTill = till;
}

void Setter::SetLastDocInTurn(DocNumber number) const {
  Lock lock(gsMutex);
  gs.lastDocInTurn = number;
}

void Setter::SetLogFileName(std::string name) const {
  Lock lock(gsMutex);
  logFileName = std::move(name);
}

void Setter::SetAfterStartFNSerial(std::string serial) const {
  Lock lock(gsMutex);
  gs.afterStartFNSerial = std::move(serial);
}

// ---- GetterSetter: the accessor forwards to the two handles ----

std::string GetterSetter::GetAfterStartFNSerial() const { return Getter{}.GetAfterStartFNSerial(); }
Cashier GetterSetter::GetCashier() const { return Getter{}.GetCashier(); }
std::string GetterSetter::GetDataRoot() const { return Getter{}.GetDataRoot(); }
bool GetterSetter::GetDeviceLocked() const { return Getter{}.GetDeviceLocked(); }
TimePoint GetterSetter::GetDeviceLockedTill() const { return Getter{}.GetDeviceLockedTill(); }
std::shared_ptr<Doc> GetterSetter::GetDoc() const { return Getter{}.GetDoc(); }
std::vector<DeviceFatalDetail> GetterSetter::GetFatalDetails() const {
  return Getter{}.GetFatalDetails();
}
std::string GetterSetter::GetFileForHash() const { return Getter{}.GetFileForHash(); }
std::vector<std::uint8_t> GetterSetter::GetFileHash() const { return Getter{}.GetFileHash(); }
std::vector<std::string> GetterSetter::GetIP() const { return Getter{}.GetIP(); }
DocNumber GetterSetter::GetLastDocInTurn() const { return Getter{}.GetLastDocInTurn(); }
DeviceFatalDetail GetterSetter::GetLastFatalDetails() const {
  return Getter{}.GetLastFatalDetails();
}
std::string GetterSetter::GetLogFileName() const { return Getter{}.GetLogFileName(); }
DeviceMode GetterSetter::GetMode() const { return Getter{}.GetMode(); }
RegistrationParameters GetterSetter::GetRegistrationParameters(
    RegistrationParametersStore store) const {
  return Getter{}.GetRegistrationParameters(store);
}
std::string GetterSetter::GetSerialNumber() const { return Getter{}.GetSerialNumber(); }
std::shared_ptr<Turn> GetterSetter::GetTurn() const { return Getter{}.GetTurn(); }
std::string GetterSetter::GetUserAddress() const { return Getter{}.GetUserAddress(); }
std::string GetterSetter::GetUserName() const { return Getter{}.GetUserName(); }
TaxMode GetterSetter::GetUserTaxType() const { return Getter{}.GetUserTaxType(); }
INN GetterSetter::GetUserInn() const { return Getter{}.GetUserInn(); }

void GetterSetter::SetAfterStartFNSerial(std::string serial) const {
  Setter{}.SetAfterStartFNSerial(std::move(serial));
}
void GetterSetter::SetCashier(Cashier cashier) const { Setter{}.SetCashier(cashier); }
void GetterSetter::SetDeviceLocked(bool locked) const { Setter{}.SetDeviceLocked(locked); }
void GetterSetter::SetDeviceLockedTill(TimePoint till) const { Setter{}.SetDeviceLockedTill(till); }
void GetterSetter::SetDoc(std::shared_ptr<Doc> doc) const { Setter{}.SetDoc(std::move(doc)); }
void GetterSetter::SetFileForHash(std::string name) const {
  Setter{}.SetFileForHash(std::move(name));
}
void GetterSetter::SetFileHash(std::vector<std::uint8_t> hash) const {
  Setter{}.SetFileHash(std::move(hash));
}
void GetterSetter::SetLastDocInTurn(DocNumber number) const { Setter{}.SetLastDocInTurn(number); }
void GetterSetter::SetLogFileName(std::string name) const {
  Setter{}.SetLogFileName(std::move(name));
}
void GetterSetter::SetMode(DeviceMode mode, DeviceFatalDetail detail) const {
  Setter{}.SetMode(mode, detail);
}
void GetterSetter::SetRegistrationParameters(const RegistrationParameters& params,
                                             RegistrationParametersStore store) const {
  Setter{}.SetRegistrationParameters(params, store);
}
void GetterSetter::SetTurn(std::shared_ptr<Turn> turn) const { Getter{}.SetTurn(std::move(turn)); }

}  // namespace state
