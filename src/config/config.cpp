#include "config/config.h"

#include <filesystem>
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
bool readConfFile(const std::filesystem::path& path, T& rec, bool redact = false) {
  const std::string name = path.string();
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

HardwareConfig readHardwareConfig(const std::filesystem::path& folder) {
  HardwareConfig cfg;  // the defaults, with the one built-in host entry
  if (readConfFile(folder / "hardware.json", cfg)) {
    log::Debugf("Hardware configuration: {}", platform::PlusV(cfg));
  }
  return cfg;
}

VersionInfo readVersionInfo(const std::filesystem::path& folder) {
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
    if (!readConfFile(folder / "version.json", v)) return v;
  }
  log::Infof("Version: {}", platform::PlusV(v));
  return v;
}

std::uint32_t readSuperAdminPassword(const std::filesystem::path& folder) {
  SuperAdminPassword p;
  if (readConfFile(folder / "superadmin.json", p, /*redact=*/true)) {
    log::Debug("Super administrator password loaded from superadmin.json");
  }
  return p.Password;
}

DeviceSerialNumber readDeviceSerialNumber(const std::filesystem::path& folder) {
  DeviceSerialNumber s;
  if (readConfFile(folder / "serial_number.json", s)) {
    log::Debugf("Serial number: {}", platform::PlusV(s));
  }
  return s;
}

JSONAPIConfig readJSONAPIConfig(const std::filesystem::path& folder) {
  JSONAPIConfig cfg;
  if (auto hosts = consul::GetTLMHosts(); !hosts.empty()) cfg.TLMHosts = std::move(hosts);
  auto text = platform::ReadFile((folder / "json_api.json").string());
  if (!text) {
    log::Debugf("json_api.json read error: {}", text.error());
    return cfg;
  }
  if (auto st = platform::DecodeJSONOver(*text, cfg, platform::JsonTrailing::Reject); !st) {
    log::Debugf("json_api.json unmarshall error: {}", st.error());
  }
  return cfg;
}

std::uint8_t readPrinterDriverSpecificValues(const std::filesystem::path& folder) {
  PrinterDriverSpecificValuesConfig cfg;
  auto text = platform::ReadFile((folder / "printer_driver_specific_values.json").string());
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

void Init(const std::filesystem::path& folder) {
  Hardware = readHardwareConfig(folder);
  Version = readVersionInfo(folder);
  SuperAdmin.Password = readSuperAdminPassword(folder);
  SerialNumber = readDeviceSerialNumber(folder);
  JSONAPI = readJSONAPIConfig(folder);
  PrinterDriverSpecificValues = readPrinterDriverSpecificValues(folder);
}

}  // namespace config
