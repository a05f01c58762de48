#include "fnsim/scenario.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace fnsim {
namespace {

using nlohmann::json;

constexpr std::array<std::pair<FaultKind, std::string_view>, 11> kFaultNames{{
    {FaultKind::Silence, "silence"},
    {FaultKind::Stray, "stray"},
    {FaultKind::BadCrc, "bad_crc"},
    {FaultKind::CodeOnly, "code_only"},
    {FaultKind::Short, "short"},
    {FaultKind::Code, "code"},
    {FaultKind::Length, "length"},
    {FaultKind::Truncated, "truncated"},
    {FaultKind::Empty, "empty"},
    {FaultKind::Delay, "delay"},
    {FaultKind::Raw, "raw"},
}};

// A parse failure: the path of the offending key and what is wrong with it.
struct ParseError {
  std::string message;
};

std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

[[noreturn]] void fail(const std::string& path, std::string_view what) {
  throw ParseError{fmt::format("scenario: {}: {}", path, what)};
}

void requireObject(const json& j, const std::string& path) {
  if (!j.is_object()) fail(path.empty() ? "top level" : path, "must be an object");
}

void refuseUnknownKeys(const json& j, const std::string& path,
                       std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : j.items()) {
    bool found = false;
    for (auto k : known) found = found || key == k;
    if (!found) fail(join(path, key), "unknown key");
  }
}

bool isWholeNumber(const json& j) {
  return j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
}

std::uint64_t readUnsigned(const json& j, const std::string& path, std::uint64_t max) {
  if (!isWholeNumber(j) || j.get<std::uint64_t>() > max) {
    fail(path, fmt::format("must be a whole number from 0 to {}", max));
  }
  auto v = j.get<std::uint64_t>();
  return v;
}

// A byte value: a number 0..255 or a text "0x30" / "48".
std::uint8_t readByte(const json& j, const std::string& path) {
  if (j.is_string()) {
    std::string_view text = j.get_ref<const std::string&>();
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
      text.remove_prefix(2);
      base = 16;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 255) {
      fail(path, fmt::format("{} is not a byte (0..255 or 0x00..0xFF)", j.dump()));
    }
    return static_cast<std::uint8_t>(value);
  }
  if (!j.is_number_integer()) fail(path, "must be a byte (0..255 or \"0x00\"..\"0xFF\")");
  return static_cast<std::uint8_t>(readUnsigned(j, path, 255));
}

// A year: a calendar year 2000..2255 or the drive's byte (years since 2000) 0..255.
std::uint8_t readYear(const json& j, const std::string& path) {
  if (isWholeNumber(j)) {
    auto v = j.get<std::uint64_t>();
    if (v <= 255) return static_cast<std::uint8_t>(v);
    if (v >= 2000 && v <= 2255) return static_cast<std::uint8_t>(v - 2000);
  }
  fail(path, "must be a year 2000..2255 or years since 2000 (0..255)");
}

std::vector<std::uint8_t> readHex(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "must be a text of hex bytes such as \"04 00 00\"");
  std::string digits;
  for (char c : j.get_ref<const std::string&>()) {
    if (c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      fail(path, fmt::format("{} is not hex bytes", j.dump()));
    }
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0)
    fail(path, fmt::format("{} has an odd number of hex digits", j.dump()));
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return bytes;
}

std::string readNumberText(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "must be a text of 16 characters");
  const auto& s = j.get_ref<const std::string&>();
  if (s.size() != 16) fail(path, fmt::format("must be 16 characters, has {}", s.size()));
  return s;
}

bool readBool(const json& j, const std::string& path) {
  if (!j.is_boolean()) fail(path, "must be true or false");
  return j.get<bool>();
}

DriveDateTime readDateTime(const json& j, const std::string& path) {
  requireObject(j, path);
  refuseUnknownKeys(j, path, {"year", "month", "day", "hour", "minute"});
  DriveDateTime dt{};
  if (j.contains("year")) dt.Year = readYear(j["year"], join(path, "year"));
  if (j.contains("month")) dt.Month = readByte(j["month"], join(path, "month"));
  if (j.contains("day")) dt.Day = readByte(j["day"], join(path, "day"));
  if (j.contains("hour")) dt.Hour = readByte(j["hour"], join(path, "hour"));
  if (j.contains("minute")) dt.Min = readByte(j["minute"], join(path, "minute"));
  return dt;
}

DriveStatus readStatus(const json& j, const std::string& path) {
  requireObject(j, path);
  refuseUnknownKeys(j, path,
                    {"phase", "current_doc", "doc_data", "session_state", "flags",
                     "last_doc_datetime", "number", "last_fd"});
  DriveStatus s;
  if (j.contains("phase")) s.Phase = readByte(j["phase"], join(path, "phase"));
  if (j.contains("current_doc")) s.CurDoc = readByte(j["current_doc"], join(path, "current_doc"));
  if (j.contains("doc_data")) s.DocData = readByte(j["doc_data"], join(path, "doc_data"));
  if (j.contains("session_state")) {
    s.SessionState = readByte(j["session_state"], join(path, "session_state"));
  }
  if (j.contains("flags")) s.Flags = readByte(j["flags"], join(path, "flags"));
  if (j.contains("last_doc_datetime")) {
    s.LastDocDateTime = readDateTime(j["last_doc_datetime"], join(path, "last_doc_datetime"));
  }
  if (j.contains("number")) s.NumberFN = readNumberText(j["number"], join(path, "number"));
  if (j.contains("last_fd")) {
    s.LastFD =
        static_cast<std::uint32_t>(readUnsigned(j["last_fd"], join(path, "last_fd"), 0xFFFFFFFFu));
  }
  return s;
}

DriveExpiry readExpiry(const json& j, const std::string& path) {
  requireObject(j, path);
  refuseUnknownKeys(j, path, {"year", "month", "day", "max_reports", "reports"});
  DriveExpiry e;
  if (j.contains("year")) e.Year = readYear(j["year"], join(path, "year"));
  if (j.contains("month")) e.Month = readByte(j["month"], join(path, "month"));
  if (j.contains("day")) e.Day = readByte(j["day"], join(path, "day"));
  if (j.contains("max_reports"))
    e.MaxReports = readByte(j["max_reports"], join(path, "max_reports"));
  if (j.contains("reports")) e.Reports = readByte(j["reports"], join(path, "reports"));
  return e;
}

std::map<std::uint8_t, std::uint8_t> readAnswerCodes(const json& j, const std::string& path) {
  requireObject(j, path);
  std::map<std::uint8_t, std::uint8_t> codes;
  for (const auto& [key, value] : j.items()) {
    auto command = readByte(json(key), fmt::format("{} key {}", path, key));
    codes[command] = readByte(value, join(path, key));
  }
  return codes;
}

FaultKind readKind(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "must be a fault kind text");
  const auto& name = j.get_ref<const std::string&>();
  for (const auto& [kind, n] : kFaultNames) {
    if (n == name) return kind;
  }
  fail(path, fmt::format("unknown fault kind {}", j.dump()));
}

Fault readFault(const json& j, const std::string& path) {
  requireObject(j, path);
  refuseUnknownKeys(j, path,
                    {"kind", "command", "at", "count", "repeat", "byte", "strays", "bytes", "code",
                     "length", "crc", "ms", "hex"});
  if (!j.contains("kind")) fail(path, "missing \"kind\"");
  if (!j.contains("at")) fail(path, "missing \"at\" (the 1-based request it hits)");
  Fault f;
  f.Kind = readKind(j["kind"], join(path, "kind"));
  if (j.contains("command")) f.Command = readByte(j["command"], join(path, "command"));
  f.At = readUnsigned(j["at"], join(path, "at"), kForever - 1);
  if (f.At == 0) fail(join(path, "at"), "requests are counted from 1");
  if (j.contains("count")) {
    f.Count = readUnsigned(j["count"], join(path, "count"), kForever - 1);
    if (f.Count == 0) fail(join(path, "count"), "must be at least 1");
  }
  if (j.contains("repeat")) {
    if (j.contains("count")) fail(join(path, "repeat"), "give either \"repeat\" or \"count\"");
    if (readBool(j["repeat"], join(path, "repeat"))) f.Count = kForever;
  }

  // Each kind takes its own settings; a setting another kind uses is refused so that a typo
  // in "kind" cannot silently turn into a different fault.
  auto need = [&](std::string_view key) -> const json& {
    if (!j.contains(key)) {
      fail(path, fmt::format("fault kind \"{}\" needs \"{}\"", FaultKindName(f.Kind), key));
    }
    return j[std::string(key)];
  };
  auto allowOnly = [&](std::initializer_list<std::string_view> own) {
    for (std::string_view key : {"byte", "strays", "bytes", "code", "length", "crc", "ms", "hex"}) {
      bool mine = false;
      for (auto o : own) mine = mine || o == key;
      if (!mine && j.contains(key)) {
        fail(join(path, key),
             fmt::format("not a setting of fault kind \"{}\"", FaultKindName(f.Kind)));
      }
    }
  };
  switch (f.Kind) {
    case FaultKind::Silence:
    case FaultKind::CodeOnly:
    case FaultKind::Empty:
      allowOnly({});
      break;
    case FaultKind::Stray:
      allowOnly({"byte", "strays"});
      f.Byte = readByte(need("byte"), join(path, "byte"));
      if (j.contains("strays")) {
        f.Strays = readUnsigned(j["strays"], join(path, "strays"), 255);
        if (f.Strays == 0) fail(join(path, "strays"), "must be at least 1");
      }
      break;
    case FaultKind::BadCrc:
      allowOnly({"crc"});
      if (j.contains("crc"))
        f.Crc = static_cast<std::uint16_t>(readUnsigned(j["crc"], join(path, "crc"), 0xFFFF));
      break;
    case FaultKind::Short:
      allowOnly({"bytes"});
      f.Bytes = readUnsigned(need("bytes"), join(path, "bytes"), 0xFFFF);
      break;
    case FaultKind::Truncated:
      allowOnly({"bytes"});
      f.Bytes = j.contains("bytes") ? readUnsigned(j["bytes"], join(path, "bytes"), 0xFFFF) : 3;
      break;
    case FaultKind::Code:
      allowOnly({"code"});
      f.Code = readByte(need("code"), join(path, "code"));
      break;
    case FaultKind::Length:
      allowOnly({"length"});
      f.Length =
          static_cast<std::uint16_t>(readUnsigned(need("length"), join(path, "length"), 0xFFFF));
      break;
    case FaultKind::Delay:
      allowOnly({"ms"});
      f.Delay = std::chrono::milliseconds(readUnsigned(need("ms"), join(path, "ms"), 3'600'000));
      break;
    case FaultKind::Raw:
      allowOnly({"hex"});
      f.RawBytes = readHex(need("hex"), join(path, "hex"));
      break;
  }
  return f;
}

Scenario readScenario(const json& j) {
  requireObject(j, "");
  refuseUnknownKeys(j, "",
                    {"number", "status", "expiry", "answer_codes", "answer_delay_ms", "faults"});
  Scenario s;
  if (j.contains("number")) s.Number = readNumberText(j["number"], "number");
  if (j.contains("status")) s.Status = readStatus(j["status"], "status");
  if (j.contains("expiry")) s.Expiry = readExpiry(j["expiry"], "expiry");
  if (j.contains("answer_codes"))
    s.AnswerCodes = readAnswerCodes(j["answer_codes"], "answer_codes");
  if (j.contains("answer_delay_ms")) {
    s.AnswerDelay =
        std::chrono::milliseconds(readUnsigned(j["answer_delay_ms"], "answer_delay_ms", 3'600'000));
  }
  if (j.contains("faults")) {
    const auto& faults = j["faults"];
    if (!faults.is_array()) fail("faults", "must be a list");
    for (std::size_t i = 0; i < faults.size(); ++i) {
      s.Faults.push_back(readFault(faults[i], fmt::format("faults[{}]", i)));
    }
  }
  return s;
}

}  // namespace

std::string_view FaultKindName(FaultKind kind) {
  for (const auto& [k, name] : kFaultNames) {
    if (k == kind) return name;
  }
  return "unknown";
}

platform::Result<Scenario> ParseScenario(std::string_view text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    return platform::Fail(fmt::format("scenario: not valid JSON: {}", e.what()));
  }
  try {
    return readScenario(j);
  } catch (const ParseError& e) {
    return platform::Fail(e.message);
  } catch (const json::exception& e) {
    return platform::Fail(fmt::format("scenario: {}", e.what()));
  }
}

platform::Result<Scenario> LoadScenario(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::Fail(fmt::format("scenario: cannot open {}", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return platform::Fail(fmt::format("scenario: cannot read {}", path.string()));
  auto scenario = ParseScenario(text.str());
  if (!scenario) {
    return platform::Fail(fmt::format("{} ({})", scenario.error().Message(), path.string()));
  }
  return scenario;
}

}  // namespace fnsim
