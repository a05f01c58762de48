/*
 * Reads a JSON scenario into the structures the simulated drive answers from. LoadScenario passes
 * a file's text to ParseScenario, which checks the nesting depth, parses and calls readScenario;
 * that goes through the tree with a reader for each section. The readers carry the JSON path
 * along, so that a refusal names the offending key. fail throws such a refusal as a ParseError,
 * and ParseScenario turns it into a failed Result. A key left out keeps the default of its
 * structure, while an unknown key is refused.
 */
#include "fnsim/scenario.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "fiscal_store/tlv/tlv.h"
#include "platform/codepage.h"
#include "platform/json_decode.h"
#include "platform/decimal.h"

namespace fnsim {
namespace {

using nlohmann::json;

// Searched by text in readKind and by kind in FaultKindName. The size is fixed, so a new kind
// needs both an entry and a larger count.
constexpr std::array<std::pair<FaultKind, std::string_view>, 12> kFaultNames{{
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
    {FaultKind::Double, "double"},
}};

// A parse failure: the path of the offending key and what is wrong with it.
struct ParseError {
  // Complete with the "scenario: " prefix, so ParseScenario hands it on unchanged.
  std::string message;
};

// "status" and "phase" give "status.phase". The empty path stands for the top level and adds no
// dot.
std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

// Being noreturn, it can end a function that returns a value, as in readYear and readKind.
[[noreturn]] void fail(const std::string& path, std::string_view what) {
  throw ParseError{fmt::format("scenario: {}: {}", path, what)};
}

void requireObject(const json& j, const std::string& path) {
  if (!j.is_object()) fail(path.empty() ? "top level" : path, "must be an object");
}

// Expects an object, so callers run requireObject first. Without this check a misspelt key would
// pass for one left out, and the default would be used silently.
void refuseUnknownKeys(const json& j, const std::string& path,
                       std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : j.items()) {
    bool found = false;
    for (auto k : known) found = found || key == k;
    if (!found) fail(join(path, key), "unknown key");
  }
}

// A non-negative number may be stored as signed or unsigned, and both are accepted. A float such
// as 3.0 is not, although its value is whole.
bool isWholeNumber(const json& j) {
  return j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
}

// The type is tested before the value is fetched: a negative number would convert to a huge
// unsigned one, and a text would throw the library's own error, which lacks the path.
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
      // from_chars does not accept a "0x" prefix in base 16, so it is cut off first.
      text.remove_prefix(2);
      base = 16;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be consumed, or "48x" would pass as 48. A bare "0x" leaves nothing to
    // read, and "0x130" is 304, above a byte.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 255) {
      fail(path, fmt::format("{} is not a byte (0..255 or 0x00..0xFF)", j.dump()));
    }
    return static_cast<std::uint8_t>(value);
  }
  // Catches floats and other types with a message that also mentions the text form; negative and
  // too large numbers are left to readUnsigned.
  if (!j.is_number_integer()) fail(path, "must be a byte (0..255 or \"0x00\"..\"0xFF\")");
  return static_cast<std::uint8_t>(readUnsigned(j, path, 255));
}

// A year: a calendar year 2000..2255 or the drive's byte (years since 2000) 0..255.
std::uint8_t readYear(const json& j, const std::string& path) {
  if (isWholeNumber(j)) {
    auto v = j.get<std::uint64_t>();
    // 24 and 2024 both give 24. Numbers from 256 to 1999 fit neither reading and fall through to
    // the refusal.
    if (v <= 255) return static_cast<std::uint8_t>(v);
    if (v >= 2000 && v <= 2255) return static_cast<std::uint8_t>(v - 2000);
  }
  fail(path, "must be a year 2000..2255 or years since 2000 (0..255)");
}

// Blanks and tabs may stand anywhere, even inside a byte: "0 4 00" gives the bytes 04 00. An empty
// text gives no bytes.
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
    // The conversion needs no check, as each pair is known to be two hex digits and so at most
    // 0xFF.
    unsigned v = 0;
    std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return bytes;
}

// The length is counted in bytes of the UTF-8 text, so a character outside ASCII counts more than
// once. Which characters they are is not checked.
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

// Apart from the year, the parts are checked as bytes and not against the calendar, so month 13 is
// accepted and reaches the drive's answer data as given.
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
  // Replaces the date as a whole: parts left out of it take the values of an empty DriveDateTime,
  // not those of the default status.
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
    // JSON keys are texts, so the key is wrapped as a JSON value to go through readByte. "0x30"
    // and "48" therefore name the same command; if both are given, the later one in key order
    // wins.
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

// Works in three steps: the keys known to some kind, the range of requests hit, which is common to
// all kinds, and then the settings of the fault's own kind.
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
  // The limit lies one below kForever, which is kept for "repeat".
  f.At = readUnsigned(j["at"], join(path, "at"), kForever - 1);
  if (f.At == 0) fail(join(path, "at"), "requests are counted from 1");
  if (j.contains("count")) {
    f.Count = readUnsigned(j["count"], join(path, "count"), kForever - 1);
    if (f.Count == 0) fail(join(path, "count"), "must be at least 1");
  }
  if (j.contains("repeat")) {
    // Presence alone conflicts, so "repeat": false beside "count" is refused too. By itself, false
    // leaves the default count.
    if (j.contains("count")) fail(join(path, "repeat"), "give either \"repeat\" or \"count\"");
    if (readBool(j["repeat"], join(path, "repeat"))) f.Count = kForever;
  }

  // Each kind takes its own settings; a setting another kind uses is refused so that a typo
  // in "kind" cannot silently turn into a different fault.
  auto need = [&](std::string_view key) -> const json& {
    // fail throws, so the lookup below is reached only with the key present; on a const JSON
    // object, looking up an absent key with [] is undefined. The reference returned points into j.
    if (!j.contains(key)) {
      fail(path, fmt::format("fault kind \"{}\" needs \"{}\"", FaultKindName(f.Kind), key));
    }
    return j[std::string(key)];
  };
  auto allowOnly = [&](std::initializer_list<std::string_view> own) {
    // A new setting must be added here as well as to the known keys above. If it stood only there,
    // it would be accepted for a kind that does not use it and be ignored.
    for (std::string_view key : {"byte", "strays", "bytes", "code", "length", "crc", "ms", "hex"}) {
      bool mine = false;
      for (auto o : own) mine = mine || o == key;
      if (!mine && j.contains(key)) {
        fail(join(path, key),
             fmt::format("not a setting of fault kind \"{}\"", FaultKindName(f.Kind)));
      }
    }
  };
  // Each case calls allowOnly first, so a foreign setting is reported before a missing one. There
  // is no default branch, which lets a compiler warn about a kind not handled.
  switch (f.Kind) {
    case FaultKind::Silence:
    case FaultKind::CodeOnly:
    case FaultKind::Empty:
    case FaultKind::Double:
      allowOnly({});
      break;
    case FaultKind::Stray:
      allowOnly({"byte", "strays"});
      f.Byte = readByte(need("byte"), join(path, "byte"));
      if (j.contains("strays")) {
        f.Strays = readUnsigned(j["strays"], join(path, "strays"), 255);
        // The answer that is hit carries the first stray byte itself, and the Responder keeps the
        // count minus one for resends; zero would wrap around there.
        if (f.Strays == 0) fail(join(path, "strays"), "must be at least 1");
      }
      break;
    case FaultKind::BadCrc:
      allowOnly({"crc"});
      // Without "crc" the field stays unset, and the Responder then sends the right value with
      // every bit flipped.
      if (j.contains("crc"))
        f.Crc = static_cast<std::uint16_t>(readUnsigned(j["crc"], join(path, "crc"), 0xFFFF));
      break;
    case FaultKind::Short:
      allowOnly({"bytes"});
      f.Bytes = readUnsigned(need("bytes"), join(path, "bytes"), 0xFFFF);
      break;
    case FaultKind::Truncated:
      allowOnly({"bytes"});
      // The default of 3 bytes covers the start byte and the length field, so the register sees a
      // message announced but gets none of it.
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
      // The limit of 3,600,000 ms is one hour.
      f.Delay = std::chrono::milliseconds(readUnsigned(need("ms"), join(path, "ms"), 3'600'000));
      break;
    case FaultKind::Raw:
      allowOnly({"hex"});
      f.RawBytes = readHex(need("hex"), join(path, "hex"));
      break;
  }
  return f;
}

// The most data bytes one archive answer carries: the drive's messages hold at most 1025 bytes,
// the answer code included.
constexpr std::size_t kMaxAnswerData = 1024;

// Low byte first: 0x0456 goes out as 56 04.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Text in CP866; a character the code page lacks is refused (the drive could not have it).
std::vector<std::uint8_t> readCP866(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "must be a text");
  const auto& text = j.get_ref<const std::string&>();
  auto bytes = platform::EncodeCP866(text);
  // A character that does not survive the way to CP866 and back makes the texts differ, so the
  // check does not depend on what the encoder puts in its place.
  if (platform::DecodeCP866(bytes) != text) {
    fail(path, fmt::format("{} has characters that CP866 cannot represent", j.dump()));
  }
  return bytes;
}

// Seconds since 1970 of a clock reading "YYYY-MM-DD HH:MM[:SS]" ('T' may stand for the blank),
// taken as UTC the way the register stores its local clock; or the number of seconds itself.
std::uint32_t readUnixTime(const json& j, const std::string& path) {
  if (!j.is_string()) return static_cast<std::uint32_t>(readUnsigned(j, path, 0xFFFFFFFFu));
  const auto& text = j.get_ref<const std::string&>();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
  char sep = 0;
  // Returns 6 conversions without seconds and 7 with them, since %n is not counted. `used` is set
  // after the minutes and again after the seconds: "2024-05-01 10:20" gives 16, and with ":30"
  // added it gives 19.
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &y, &mo, &d, &sep, &h, &mi,
                      &used, &sec, &used);
  using namespace std::chrono;
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // Comparing `used` with the size refuses trailing text: "2024-05-01 10:20:" stops at 16 of 17.
  // ok() refuses days such as February 30, and the tests below zero are needed because %2d accepts
  // a sign.
  if (n < 6 || static_cast<std::size_t>(used) != text.size() || (sep != ' ' && sep != 'T') ||
      !ymd.ok() || h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0) {
    fail(path, fmt::format("{} is not a date and time \"YYYY-MM-DD HH:MM[:SS]\"", j.dump()));
  }
  auto t = sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec);
  // Whole seconds, as the finest unit in the sum: 1970-01-02 00:00 gives 86400. The drive's field
  // has 32 bits, which run out in 2106.
  auto s = t.time_since_epoch().count();
  if (s < 0 || s > 0xFFFFFFFFLL) fail(path, "must lie between 1970 and 2106");
  return static_cast<std::uint32_t>(s);
}

std::vector<std::uint8_t> readTLV(const json& j, const std::string& path);

// One TLV value of a scenario in wire form: {"tag": N, <kind>: value[, "len": N]}, or
// {"raw": "hex"} for bytes as they stand.
std::vector<std::uint8_t> readTLV(const json& j, const std::string& path) {
  requireObject(j, path);
  // Raw bytes stand alone, with no other key beside them, and their tag and length are not
  // checked, so a malformed value can be put into an answer.
  if (j.contains("raw")) {
    refuseUnknownKeys(j, path, {"raw"});
    return readHex(j["raw"], join(path, "raw"));
  }
  static constexpr std::array<std::string_view, 9> kinds{
      "string", "byte", "uint16", "uint32", "vln", "fvln", "unixtime", "bytes", "stlv"};
  refuseUnknownKeys(j, path,
                    {"tag", "len", "string", "byte", "uint16", "uint32", "vln", "fvln", "unixtime",
                     "bytes", "stlv"});
  if (!j.contains("tag")) fail(path, "missing \"tag\"");
  auto tag = static_cast<std::uint16_t>(readUnsigned(j["tag"], join(path, "tag"), 0xFFFF));
  std::string_view kind;
  // Goes through all kinds instead of stopping at the first, so that two values in one object are
  // noticed. Each kind needs its own branch below, because the last else treats whatever remains
  // as stlv.
  for (auto k : kinds) {
    if (!j.contains(k)) continue;
    if (!kind.empty())
      fail(path, fmt::format("give one value, not both \"{}\" and \"{}\"", kind, k));
    kind = k;
  }
  if (kind.empty()) {
    fail(path,
         "missing the value: one of \"string\", \"byte\", \"uint16\", \"uint32\", \"vln\", "
         "\"fvln\", \"unixtime\", \"bytes\", \"stlv\"");
  }
  const json& v = j[std::string(kind)];
  const std::string vpath = join(path, kind);
  std::vector<std::uint8_t> data;
  if (kind == "string") {
    data = readCP866(v, vpath);
  } else if (kind == "byte") {
    data = {static_cast<std::uint8_t>(readUnsigned(v, vpath, 0xFF))};
  } else if (kind == "uint16") {
    putU16(data, static_cast<std::uint16_t>(readUnsigned(v, vpath, 0xFFFF)));
  } else if (kind == "uint32" || kind == "unixtime") {
    // Both kinds are 32-bit numbers on the wire and differ just in how the text is read. The low
    // half goes first: 0x12345678 becomes 78 56 34 12.
    auto n = kind == "uint32" ? static_cast<std::uint32_t>(readUnsigned(v, vpath, 0xFFFFFFFFu))
                              : readUnixTime(v, vpath);
    putU16(data, static_cast<std::uint16_t>(n & 0xFFFF));
    putU16(data, static_cast<std::uint16_t>(n >> 16));
  } else if (kind == "vln") {
    if (!v.is_number_integer()) fail(vpath, "must be a whole number");
    auto wire =
        fiscal_store::VLN(tag, platform::Decimal::FromInt(v.get<std::int64_t>())).ToByteArray();
    // The first 4 bytes are the tag and length. They are cut off because both are written again at
    // the end, where "len" may change the length.
    data.assign(wire.begin() + 4, wire.end());
  } else if (kind == "fvln") {
    // Starts as a failure, so that a value that is neither a whole number nor a text reaches the
    // refusal below. A fraction must therefore be written as a text: "1.5" is read, a bare 1.5 is
    // refused.
    platform::Result<platform::Decimal> number = platform::Fail("");
    if (v.is_number_integer()) {
      number = platform::Decimal::FromInt(v.get<std::int64_t>());
    } else if (v.is_string()) {
      number = platform::Decimal::Parse(v.get_ref<const std::string&>());
    }
    if (!number) fail(vpath, "must be a decimal text such as \"12.340\" or a whole number");
    // Tested before encoding, so that a number without an exact form is refused with its path.
    if (!fiscal_store::FVLNDigitsOf(*number).Exact) {
      fail(vpath, fmt::format("{} does not fit an FVLN", v.dump()));
    }
    auto wire = fiscal_store::FVLN(tag, *number).ToByteArray();
    data.assign(wire.begin() + 4, wire.end());
  } else if (kind == "bytes") {
    data = readHex(v, vpath);
  } else {  // stlv
    if (!v.is_array()) fail(vpath, "must be a list of TLV values");
    // Members are complete TLVs with their own tag and length, built by recursion, so an stlv may
    // hold another. ParseScenario's depth check bounds the recursion. An empty list gives a value
    // of length 0.
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto member = readTLV(v[i], fmt::format("{}[{}]", vpath, i));
      data.insert(data.end(), member.begin(), member.end());
    }
  }
  // Must come before the cast to 16 bits, where 65536 bytes would turn into length 0.
  if (data.size() > 0xFFFF) fail(path, "the value holds more than 65535 bytes");
  auto len = static_cast<std::uint16_t>(data.size());
  // Changes the length field alone and leaves the data as it is: a uint16 with "len" 5 announces
  // five bytes and carries two.
  if (j.contains("len"))
    len = static_cast<std::uint16_t>(readUnsigned(j["len"], join(path, "len"), 0xFFFF));
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + 4);
  // Tag 1000 with uint16 258 gives E8 03, 02 00, 02 01.
  putU16(out, tag);
  putU16(out, len);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The values of one archived document, one per read answer.
std::vector<std::vector<std::uint8_t>> readTLVList(const json& j, const std::string& path) {
  if (!j.is_array()) fail(path, "must be a list of TLV values");
  std::vector<std::vector<std::uint8_t>> tlvs;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const auto ipath = fmt::format("{}[{}]", path, i);
    auto tlv = readTLV(j[i], ipath);
    // The limit covers the 4 bytes of tag and length too, which leaves 1020 for the data. Members
    // of an stlv are counted through the value that holds them.
    if (tlv.size() > kMaxAnswerData) {
      fail(ipath,
           fmt::format("{} bytes do not fit one answer (at most {})", tlv.size(), kMaxAnswerData));
    }
    tlvs.push_back(std::move(tlv));
  }
  return tlvs;
}

// A document with its type: {"type": N, "tlvs": [values]}; the type is required, the values
// default to none.
ArchivedDocument readTypedDocument(const json& j, const std::string& path) {
  requireObject(j, path);
  refuseUnknownKeys(j, path, {"type", "tlvs"});
  if (!j.contains("type")) fail(path, "missing \"type\"");
  ArchivedDocument doc;
  doc.Type = static_cast<std::uint16_t>(readUnsigned(j["type"], join(path, "type"), 0xFFFF));
  // Makes the opening answer of a report carry the type; for a fiscal document the type is sent
  // regardless.
  doc.TypeGiven = true;
  if (j.contains("tlvs")) doc.Tlvs = readTLVList(j["tlvs"], join(path, "tlvs"));
  return doc;
}

// A registration report: its list of values (type 1, the opening answer without data), or a
// document with its type, which the opening answer then carries.
ArchivedDocument readReport(const json& j, const std::string& path) {
  // The JSON type alone decides between the two forms, so an object here must have its "type".
  if (j.is_object()) return readTypedDocument(j, path);
  if (!j.is_array()) {
    fail(path, "must be a list of TLV values or {\"type\": N, \"tlvs\": [values]}");
  }
  return ArchivedDocument{1, false, readTLVList(j, path)};
}

DriveArchive readArchive(const json& j, const std::string& path) {
  requireObject(j, path);
  refuseUnknownKeys(j, path, {"reports", "documents"});
  DriveArchive a;
  if (j.contains("reports")) {
    const std::string rpath = join(path, "reports");
    requireObject(j["reports"], rpath);
    for (const auto& [key, value] : j["reports"].items()) {
      // Report numbers are bytes and may be written as "1" or "0x01". Both name the same report,
      // and the later key replaces the earlier.
      auto number = readByte(json(key), fmt::format("{} key {}", rpath, key));
      a.Reports[number] = readReport(value, join(rpath, key));
    }
  }
  if (j.contains("documents")) {
    const std::string dpath = join(path, "documents");
    requireObject(j["documents"], dpath);
    for (const auto& [key, value] : j["documents"].items()) {
      std::uint32_t number = 0;
      // Decimal digits only: "-1" does not parse, "0x10" stops at the x, and 4294967296 overflows,
      // so all three are refused.
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
      if (key.empty() || ec != std::errc() || end != key.data() + key.size()) {
        fail(fmt::format("{} key {}", dpath, key),
             "must be a fiscal document number 0..4294967295");
      }
      a.Documents[number] = readTypedDocument(value, join(dpath, key));
    }
  }
  return a;
}

// Order and duplicates are kept, which does no harm, as the document data command just searches
// the list for a tag.
std::vector<std::uint16_t> readTags(const json& j, const std::string& path) {
  if (!j.is_array()) fail(path, "must be a list of tag numbers");
  std::vector<std::uint16_t> tags;
  for (std::size_t i = 0; i < j.size(); ++i) {
    tags.push_back(
        static_cast<std::uint16_t>(readUnsigned(j[i], fmt::format("{}[{}]", path, i), 0xFFFF)));
  }
  return tags;
}

// An empty object is a complete scenario made of defaults.
Scenario readScenario(const json& j) {
  requireObject(j, "");
  refuseUnknownKeys(j, "",
                    {"number", "status", "expiry", "answer_codes", "answer_delay_ms", "faults",
                     "archive", "refused_tags"});
  Scenario s;
  // This number and the one inside "status" are read separately; setting one does not change the
  // other.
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
    // The order of the list is kept. It matters where several faults of one kind hit the same
    // request: the Responder applies them in this order, so the last "code" wins.
    for (std::size_t i = 0; i < faults.size(); ++i) {
      s.Faults.push_back(readFault(faults[i], fmt::format("faults[{}]", i)));
    }
  }
  if (j.contains("archive")) s.Archive = readArchive(j["archive"], "archive");
  if (j.contains("refused_tags")) s.RefusedTags = readTags(j["refused_tags"], "refused_tags");
  return s;
}

}  // namespace

std::string_view FaultKindName(FaultKind kind) {
  for (const auto& [k, name] : kFaultNames) {
    if (k == kind) return name;
  }
  // Reached for a value that has no entry in the table.
  return "unknown";
}

platform::Result<Scenario> ParseScenario(std::string_view text) {
  // Runs before the parser, so text nested too deeply is refused unparsed. It also limits how deep
  // readTLV can recurse.
  if (auto deep = platform::JsonTooDeep(text)) {
    return platform::Fail(fmt::format("scenario: not valid JSON: {}", *deep));
  }
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    return platform::Fail(fmt::format("scenario: not valid JSON: {}", e.what()));
  }
  try {
    return readScenario(j);
  } catch (const ParseError& e) {
    // Already names the path. The handler below catches what the JSON library itself throws during
    // reading, and its text has no path.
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
  // An empty file is no read error: it passes this test and is then refused by ParseScenario as
  // not valid JSON.
  if (in.bad()) return platform::Fail(fmt::format("scenario: cannot read {}", path.string()));
  auto scenario = ParseScenario(text.str());
  if (!scenario) {
    // ParseScenario knows only the text, so the file's name is added here.
    return platform::Fail(fmt::format("{} ({})", scenario.error().Message(), path.string()));
  }
  return scenario;
}

}  // namespace fnsim
