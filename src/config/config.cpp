#include "config/config.h"

#include <string>

#include "config/consul/consul.h"
#include "platform/file.h"
#include "platform/json_decode.h"
#include "platform/log.h"

namespace config {

// The published records. Written by Init() on the start-up thread, read-only afterwards.
HardwareConfig Hardware;
VersionInfo Version = StartingVersion();
SuperAdminPassword SuperAdmin;
DeviceSerialNumber SerialNumber;
JSONAPIConfig JSONAPI;
std::uint8_t PrinterDriverSpecificValues = 0;

namespace log = platform::log;

namespace {

// Reads `name` and decodes it over `rec` as one JSON value from the start of the file
// (anything after it ignored), logging "Conf open error" / "Conf decode error". `redact`
// shortens a decode error so that it cannot quote the file's content. True on success.
template <class T>
bool readConfFile(const std::string& name, T& rec, bool redact = false) {
  auto file = platform::OpenFile(name);
  if (!file) {
    log::Debugf("Conf open error: {}", file.error());
    return false;
  }
  auto text = platform::ReadAll(*file, name);
  platform::Status st = text ? platform::DecodeJSONOver(*text, rec, platform::JsonTrailing::Ignore)
                             : platform::Status(std::unexpected(text.error()));
  if (!st) {
    std::string msg = st.error().Message();
    if (redact) {
      // A parse error quotes the text it stopped at ("; last read: '...'").
      if (auto cut = msg.find("; last read:"); cut != std::string::npos) msg.resize(cut);
    }
    log::Debugf("Conf decode error: {}", msg);
    return false;
  }
  return true;
}

HardwareConfig readHardwareConfig() {
  HardwareConfig cfg;  // the defaults, with the one built-in host entry
  if (readConfFile("hardware.json", cfg)) {
    log::Debugf("Hardware configuration: {}", platform::PlusV(cfg));
  }
  return cfg;
}

VersionInfo readVersionInfo() {
  VersionInfo v = StartingVersion();
  log::Info("Get data from bindata...");
  bool fromAsset = false;
  if (auto data = Asset("version.json"); !data) {
    log::Errorf("Asset read error: {}", data.error());
  } else if (auto st = platform::DecodeJSONOver(*data, v, platform::JsonTrailing::Reject); !st) {
    log::Errorf("Asset unmarshall error: {}", st.error());
  } else {
    fromAsset = true;
  }
  if (!fromAsset) {
    log::Info("Get data from file...");
    if (!readConfFile("version.json", v)) return v;
  }
  log::Infof("Version: {}", platform::PlusV(v));
  return v;
}

std::uint32_t readSuperAdminPassword() {
  SuperAdminPassword p;
  if (readConfFile("superadmin.json", p, /*redact=*/true)) {
    log::Debug("Super administrator password loaded from superadmin.json");
  }
  return p.Password;
}

DeviceSerialNumber readDeviceSerialNumber() {
  DeviceSerialNumber s;
  if (readConfFile("serial_number.json", s)) {
    log::Debugf("Serial number: {}", platform::PlusV(s));
  }
  return s;
}

JSONAPIConfig readJSONAPIConfig() {
  JSONAPIConfig cfg;
  if (auto hosts = consul::GetTLMHosts(); !hosts.empty()) cfg.TLMHosts = std::move(hosts);
  auto text = platform::ReadFile("json_api.json");
  if (!text) {
    log::Debugf("json_api.json read error: {}", text.error());
    return cfg;
  }
  if (auto st = platform::DecodeJSONOver(*text, cfg, platform::JsonTrailing::Reject); !st) {
    log::Debugf("json_api.json unmarshall error: {}", st.error());
  }
  return cfg;
}

std::uint8_t readPrinterDriverSpecificValues() {
  PrinterDriverSpecificValuesConfig cfg;
  auto text = platform::ReadFile("printer_driver_specific_values.json");
  if (!text) {
    log::Debug(text.error().Message());
    return cfg.Value1;
  }
  if (auto st = platform::DecodeJSONOver(*text, cfg, platform::JsonTrailing::Reject); !st) {
    log::Debug(st.error().Message());
  }
  return cfg.Value1;
}

}  // namespace

void Init() {
  Hardware = readHardwareConfig();
  Version = readVersionInfo();
  SuperAdmin.Password = readSuperAdminPassword();
  SerialNumber = readDeviceSerialNumber();
  JSONAPI = readJSONAPIConfig();
  PrinterDriverSpecificValues = readPrinterDriverSpecificValues();
}

}  // namespace config
