#include "fnsim/scenario.h"

#include <fmt/format.h>

#include <algorithm>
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
#include "platform/decimal.h"
#include "platform/json_object.h"

namespace fnsim {
namespace {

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

using platform::JsonAt;
using platform::Required;
using platform::Result;

// `var`, the Result of `expr`; its error is returned from the reader that asks. `var` names the
// variable declared, which no parentheses can enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define FNSIM_TRY(var, expr) \
  auto var = (expr);         \
  if (!var) return std::unexpected(std::move(var.error()))
// NOLINTEND(bugprone-macro-parentheses)

// Reads a whole number from 1 to `max`, saying `zero` for 0.
template <class T>
auto counted(T max, std::string_view zero) {
  return [max, zero](const JsonAt& at) -> Result<T> {
    auto n = at.Integer<T>(0, max);
    if (n && *n == 0) return std::unexpected(at.Fail(zero));
    return n;
  };
}

// A time of at most an hour, in milliseconds.
Result<std::chrono::milliseconds> readMilliseconds(const JsonAt& at) {
  FNSIM_TRY(ms, at.Integer<std::uint32_t>(0, 3'600'000));
  return std::chrono::milliseconds(*ms);
}

// A byte value: a number 0..255 or a text "0x30" / "48".
Result<std::uint8_t> readByte(const JsonAt& at) {
  const auto& j = at.Value();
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
      return std::unexpected(
          at.Fail(fmt::format("{} is not a byte (0..255 or 0x00..0xFF)", j.dump())));
    }
    return static_cast<std::uint8_t>(value);
  }
  if (!j.is_number_integer()) {
    return std::unexpected(at.Fail("must be a byte (0..255 or \"0x00\"..\"0xFF\")"));
  }
  return at.Integer<std::uint8_t>();
}

// A byte written as an object's key, named "<path> key <key>" in errors.
Result<std::uint8_t> readByteKey(const std::string& path, const std::string& key) {
  const platform::OrderedJson text(key);
  return readByte(JsonAt(text, fmt::format("{} key {}", path, key)));
}

// A year: a calendar year 2000..2255 or the drive's byte (years since 2000) 0..255.
Result<std::uint8_t> readYear(const JsonAt& at) {
  if (auto v = at.Integer<std::uint16_t>(0, 2255)) {
    if (*v <= 255) return static_cast<std::uint8_t>(*v);
    if (*v >= 2000) return static_cast<std::uint8_t>(*v - 2000);
  }
  return std::unexpected(at.Fail("must be a year 2000..2255 or years since 2000 (0..255)"));
}

Result<std::vector<std::uint8_t>> readHex(const JsonAt& at) {
  FNSIM_TRY(text, at.Text("a text of hex bytes such as \"04 00 00\""));
  const auto& j = at.Value();
  std::string digits;
  for (char c : *text) {
    if (c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return std::unexpected(at.Fail(fmt::format("{} is not hex bytes", j.dump())));
    }
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) {
    return std::unexpected(at.Fail(fmt::format("{} has an odd number of hex digits", j.dump())));
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return bytes;
}

Result<std::string> readNumberText(const JsonAt& at) {
  FNSIM_TRY(s, at.Text("a text of 16 characters"));
  if (s->size() != 16) {
    return std::unexpected(at.Fail(fmt::format("must be 16 characters, has {}", s->size())));
  }
  return s;
}

Result<DriveDateTime> readDateTime(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({"year", "month", "day", "hour", "minute"}));
  DriveDateTime dt{};
  o->Read("year", dt.Year, readYear);
  o->Read("month", dt.Month, readByte);
  o->Read("day", dt.Day, readByte);
  o->Read("hour", dt.Hour, readByte);
  o->Read("minute", dt.Min, readByte);
  return o->Finish(dt);
}

Result<DriveStatus> readStatus(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({"phase", "current_doc", "doc_data", "session_state", "flags",
                          "last_doc_datetime", "number", "last_fd"}));
  DriveStatus s;
  o->Read("phase", s.Phase, readByte);
  o->Read("current_doc", s.CurDoc, readByte);
  o->Read("doc_data", s.DocData, readByte);
  o->Read("session_state", s.SessionState, readByte);
  o->Read("flags", s.Flags, readByte);
  o->Read("last_doc_datetime", s.LastDocDateTime, readDateTime);
  o->Read("number", s.NumberFN, readNumberText);
  o->Read("last_fd", s.LastFD);
  return o->Finish(std::move(s));
}

Result<DriveExpiry> readExpiry(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({"year", "month", "day", "max_reports", "reports"}));
  DriveExpiry e;
  o->Read("year", e.Year, readYear);
  o->Read("month", e.Month, readByte);
  o->Read("day", e.Day, readByte);
  o->Read("max_reports", e.MaxReports, readByte);
  o->Read("reports", e.Reports, readByte);
  return o->Finish(e);
}

Result<std::map<std::uint8_t, std::uint8_t>> readAnswerCodes(const JsonAt& at) {
  FNSIM_TRY(members, at.Members());
  std::map<std::uint8_t, std::uint8_t> codes;
  for (const auto& [key, value] : *members) {
    FNSIM_TRY(command, readByteKey(at.Path(), key));
    FNSIM_TRY(code, readByte(value));
    codes[*command] = *code;
  }
  return codes;
}

Result<FaultKind> readKind(const JsonAt& at) {
  FNSIM_TRY(name, at.Text("a fault kind text"));
  for (const auto& [kind, n] : kFaultNames) {
    if (n == *name) return kind;
  }
  return std::unexpected(at.Fail(fmt::format("unknown fault kind {}", at.Value().dump())));
}

Result<Fault> readFault(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({Required("kind"), Required("at", "(the 1-based request it hits)"),
                          "command", "count", "repeat", "byte", "strays", "bytes", "code", "length",
                          "crc", "ms", "hex"}));
  Fault f;
  o->Read("kind", f.Kind, readKind);
  o->Read("command", f.Command, readByte);
  o->Read("at", f.At, counted(kForever - 1, "requests are counted from 1"));
  o->Read("count", f.Count, counted(kForever - 1, "must be at least 1"));
  if (o->Has("repeat")) {
    if (o->Has("count")) o->FailAt("repeat", "give either \"repeat\" or \"count\"");
    bool repeat = false;
    o->Read("repeat", repeat);
    if (repeat) f.Count = kForever;
  }
  if (!o->Ok()) return o->Finish(f);

  // Each kind takes its own settings; a setting another kind uses is refused so that a typo
  // in "kind" cannot silently turn into a different fault.
  const auto kindName = FaultKindName(f.Kind);
  auto allowOnly = [&](std::initializer_list<std::string_view> own) {
    for (std::string_view key : {"byte", "strays", "bytes", "code", "length", "crc", "ms", "hex"}) {
      if (o->Has(key) && std::find(own.begin(), own.end(), key) == own.end()) {
        o->FailAt(key, fmt::format("not a setting of fault kind \"{}\"", kindName));
      }
    }
  };
  auto need = [&](std::string_view key) {
    if (!o->Has(key)) o->Fail(fmt::format("fault kind \"{}\" needs \"{}\"", kindName, key));
  };
  switch (f.Kind) {
    case FaultKind::Silence:
    case FaultKind::CodeOnly:
    case FaultKind::Empty:
    case FaultKind::Double:
      allowOnly({});
      break;
    case FaultKind::Stray:
      allowOnly({"byte", "strays"});
      need("byte");
      o->Read("byte", f.Byte, readByte);
      o->Read("strays", f.Strays, counted(std::size_t{255}, "must be at least 1"));
      break;
    case FaultKind::BadCrc:
      allowOnly({"crc"});
      // A number, not null: the value is read as itself, not as an optional.
      o->Read("crc", f.Crc, [](const JsonAt& v) { return v.Integer<std::uint16_t>(); });
      break;
    case FaultKind::Short:
      allowOnly({"bytes"});
      need("bytes");
      o->Read("bytes", f.Bytes, 0, 0xFFFF);
      break;
    case FaultKind::Truncated:
      allowOnly({"bytes"});
      f.Bytes = 3;
      o->Read("bytes", f.Bytes, 0, 0xFFFF);
      break;
    case FaultKind::Code:
      allowOnly({"code"});
      need("code");
      o->Read("code", f.Code, readByte);
      break;
    case FaultKind::Length:
      allowOnly({"length"});
      need("length");
      o->Read("length", f.Length);
      break;
    case FaultKind::Delay:
      allowOnly({"ms"});
      need("ms");
      o->Read("ms", f.Delay, readMilliseconds);
      break;
    case FaultKind::Raw:
      allowOnly({"hex"});
      need("hex");
      o->Read("hex", f.RawBytes, readHex);
      break;
  }
  return o->Finish(std::move(f));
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
Result<std::vector<std::uint8_t>> readCP866(const JsonAt& at) {
  FNSIM_TRY(text, at.Text());
  auto bytes = platform::EncodeCP866(*text);
  if (platform::DecodeCP866(bytes) != *text) {
    return std::unexpected(
        at.Fail(fmt::format("{} has characters that CP866 cannot represent", at.Value().dump())));
  }
  return bytes;
}

// Seconds since 1970 of a clock reading "YYYY-MM-DD HH:MM[:SS]" ('T' may stand for the blank),
// taken as UTC the way the register stores its local clock; or the number of seconds itself.
Result<std::uint32_t> readUnixTime(const JsonAt& at) {
  if (!at.Value().is_string()) return at.Integer<std::uint32_t>();
  const auto& text = at.Value().get_ref<const std::string&>();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
  char sep = 0;
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &y, &mo, &d, &sep, &h, &mi,
                      &used, &sec, &used);
  using namespace std::chrono;
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (n < 6 || static_cast<std::size_t>(used) != text.size() || (sep != ' ' && sep != 'T') ||
      !ymd.ok() || h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0) {
    return std::unexpected(at.Fail(
        fmt::format("{} is not a date and time \"YYYY-MM-DD HH:MM[:SS]\"", at.Value().dump())));
  }
  auto t = sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec);
  auto s = t.time_since_epoch().count();
  if (s < 0 || s > 0xFFFFFFFFLL) return std::unexpected(at.Fail("must lie between 1970 and 2106"));
  return static_cast<std::uint32_t>(s);
}

// The value bytes of a TLV value of kind `kind` (one of kTlvKinds), without tag and length.
Result<std::vector<std::uint8_t>> readTLVData(std::string_view kind, const JsonAt& v,
                                              std::uint16_t tag);

constexpr std::array<std::string_view, 9> kTlvKinds{"string", "byte",     "uint16", "uint32", "vln",
                                                    "fvln",   "unixtime", "bytes",  "stlv"};

// One TLV value of a scenario in wire form: {"tag": N, <kind>: value[, "len": N]}, or
// {"raw": "hex"} for bytes as they stand.
Result<std::vector<std::uint8_t>> readTLV(const JsonAt& at) {
  if (!at.Value().is_object()) return std::unexpected(at.Fail("must be an object"));
  if (at.Value().contains("raw")) {
    FNSIM_TRY(o, at.Object({"raw"}));
    return readHex(o->Need("raw"));
  }
  FNSIM_TRY(o, at.Object({Required("tag"), "len", "string", "byte", "uint16", "uint32", "vln",
                          "fvln", "unixtime", "bytes", "stlv"}));
  FNSIM_TRY(tag, o->Need("tag").Integer<std::uint16_t>());
  std::string_view kind;
  for (auto k : kTlvKinds) {
    if (!o->Has(k)) continue;
    if (!kind.empty()) {
      return std::unexpected(
          at.Fail(fmt::format("give one value, not both \"{}\" and \"{}\"", kind, k)));
    }
    kind = k;
  }
  if (kind.empty()) {
    return std::unexpected(
        at.Fail("missing the value: one of \"string\", \"byte\", \"uint16\", \"uint32\", "
                "\"vln\", \"fvln\", \"unixtime\", \"bytes\", \"stlv\""));
  }
  FNSIM_TRY(data, readTLVData(kind, o->Need(kind), *tag));
  if (data->size() > 0xFFFF) {
    return std::unexpected(at.Fail("the value holds more than 65535 bytes"));
  }
  auto len = static_cast<std::uint16_t>(data->size());
  o->Read("len", len);
  if (!o->Ok()) return std::unexpected(*o->FirstError());
  std::vector<std::uint8_t> out;
  out.reserve(data->size() + 4);
  putU16(out, *tag);
  putU16(out, len);
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

Result<std::vector<std::uint8_t>> readTLVData(std::string_view kind, const JsonAt& v,
                                              std::uint16_t tag) {
  const auto& j = v.Value();
  std::vector<std::uint8_t> data;
  if (kind == "string") return readCP866(v);
  if (kind == "bytes") return readHex(v);
  if (kind == "byte") {
    FNSIM_TRY(b, v.Integer<std::uint8_t>());
    data = {*b};
  } else if (kind == "uint16") {
    FNSIM_TRY(n, v.Integer<std::uint16_t>());
    putU16(data, *n);
  } else if (kind == "uint32" || kind == "unixtime") {
    FNSIM_TRY(n, kind == "uint32" ? v.Integer<std::uint32_t>() : readUnixTime(v));
    putU16(data, static_cast<std::uint16_t>(*n & 0xFFFF));
    putU16(data, static_cast<std::uint16_t>(*n >> 16));
  } else if (kind == "vln") {
    if (!j.is_number_integer()) return std::unexpected(v.Fail("must be a whole number"));
    auto wire =
        fiscal_store::VLN(tag, platform::Decimal::FromInt(j.get<std::int64_t>())).ToByteArray();
    data.assign(wire.begin() + 4, wire.end());
  } else if (kind == "fvln") {
    Result<platform::Decimal> number = platform::Fail("");
    if (j.is_number_integer()) {
      number = platform::Decimal::FromInt(j.get<std::int64_t>());
    } else if (j.is_string()) {
      number = platform::Decimal::Parse(j.get_ref<const std::string&>());
    }
    if (!number) {
      return std::unexpected(v.Fail("must be a decimal text such as \"12.340\" or a whole number"));
    }
    if (!fiscal_store::FVLNDigitsOf(*number).Exact) {
      return std::unexpected(v.Fail(fmt::format("{} does not fit an FVLN", j.dump())));
    }
    auto wire = fiscal_store::FVLN(tag, *number).ToByteArray();
    data.assign(wire.begin() + 4, wire.end());
  } else {  // stlv
    FNSIM_TRY(members, v.List("a list of TLV values"));
    for (const auto& m : *members) {
      FNSIM_TRY(member, readTLV(m));
      data.insert(data.end(), member->begin(), member->end());
    }
  }
  return data;
}

// The values of one archived document, one per read answer.
Result<std::vector<std::vector<std::uint8_t>>> readTLVList(const JsonAt& at) {
  FNSIM_TRY(items, at.List("a list of TLV values"));
  std::vector<std::vector<std::uint8_t>> tlvs;
  for (const auto& item : *items) {
    FNSIM_TRY(tlv, readTLV(item));
    if (tlv->size() > kMaxAnswerData) {
      return std::unexpected(item.Fail(
          fmt::format("{} bytes do not fit one answer (at most {})", tlv->size(), kMaxAnswerData)));
    }
    tlvs.push_back(std::move(*tlv));
  }
  return tlvs;
}

// A document with its type: {"type": N, "tlvs": [values]}; the type is required, the values
// default to none.
Result<ArchivedDocument> readTypedDocument(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({Required("type"), "tlvs"}));
  ArchivedDocument doc;
  doc.TypeGiven = true;
  o->Read("type", doc.Type);
  o->Read("tlvs", doc.Tlvs, readTLVList);
  return o->Finish(std::move(doc));
}

// A registration report: its list of values (type 1, the opening answer without data), or a
// document with its type, which the opening answer then carries.
Result<ArchivedDocument> readReport(const JsonAt& at) {
  if (at.Value().is_object()) return readTypedDocument(at);
  if (!at.Value().is_array()) {
    return std::unexpected(
        at.Fail("must be a list of TLV values or {\"type\": N, \"tlvs\": [values]}"));
  }
  FNSIM_TRY(tlvs, readTLVList(at));
  return ArchivedDocument{1, false, std::move(*tlvs)};
}

Result<DriveArchive> readArchive(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({"reports", "documents"}));
  DriveArchive a;
  if (auto reports = o->Get("reports")) {
    FNSIM_TRY(members, reports->Members());
    for (const auto& [key, value] : *members) {
      FNSIM_TRY(number, readByteKey(reports->Path(), key));
      FNSIM_TRY(report, readReport(value));
      a.Reports[*number] = std::move(*report);
    }
  }
  if (auto documents = o->Get("documents")) {
    FNSIM_TRY(members, documents->Members());
    for (const auto& [key, value] : *members) {
      std::uint32_t number = 0;
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
      if (key.empty() || ec != std::errc() || end != key.data() + key.size()) {
        return platform::Fail(
            fmt::format("{} key {}: must be a fiscal document number "
                        "0..4294967295",
                        documents->Path(), key));
      }
      FNSIM_TRY(document, readTypedDocument(value));
      a.Documents[number] = std::move(*document);
    }
  }
  return a;
}

Result<std::vector<std::uint16_t>> readTags(const JsonAt& at) {
  FNSIM_TRY(items, at.List("a list of tag numbers"));
  std::vector<std::uint16_t> tags;
  for (const auto& item : *items) {
    FNSIM_TRY(tag, item.Integer<std::uint16_t>());
    tags.push_back(*tag);
  }
  return tags;
}

Result<std::vector<Fault>> readFaults(const JsonAt& at) {
  FNSIM_TRY(items, at.List());
  std::vector<Fault> faults;
  for (const auto& item : *items) {
    FNSIM_TRY(fault, readFault(item));
    faults.push_back(std::move(*fault));
  }
  return faults;
}

Result<Scenario> readScenario(const JsonAt& at) {
  FNSIM_TRY(o, at.Object({"number", "status", "expiry", "answer_codes", "answer_delay_ms", "faults",
                          "archive", "refused_tags"}));
  Scenario s;
  o->Read("number", s.Number, readNumberText);
  o->Read("status", s.Status, readStatus);
  o->Read("expiry", s.Expiry, readExpiry);
  o->Read("answer_codes", s.AnswerCodes, readAnswerCodes);
  o->Read("answer_delay_ms", s.AnswerDelay, readMilliseconds);
  o->Read("faults", s.Faults, readFaults);
  o->Read("archive", s.Archive, readArchive);
  o->Read("refused_tags", s.RefusedTags, readTags);
  return o->Finish(std::move(s));
}

#undef FNSIM_TRY

}  // namespace

std::string_view FaultKindName(FaultKind kind) {
  for (const auto& [k, name] : kFaultNames) {
    if (k == kind) return name;
  }
  // Reached for a value that has no entry in the table.
  return "unknown";
}

platform::Result<Scenario> ParseScenario(std::string_view text) {
  // A key given twice takes its later value: a scenario may be a file's keys and then some
  // that replace them.
  auto doc = platform::ParseJson(text, platform::JsonRepeatedKeys::LastWins);
  if (!doc) return platform::Fail(fmt::format("scenario: not valid JSON: {}", doc.error()));
  auto scenario = readScenario(JsonAt(*doc));
  if (!scenario) return platform::Fail(fmt::format("scenario: {}", scenario.error()));
  return scenario;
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
