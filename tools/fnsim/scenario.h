#pragma once
// What a simulated fiscal drive is: its identity, its status, its expiry record, its archive,
// the tags it refuses in document data, the answer codes it gives instead of NoError and the
// faults it injects. A scenario is a plain value;
// it is read from a JSON file whose format tools/fnsim/README.md documents.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace fnsim {

// A date and time as the drive sends it, five bytes; `Year` counts from 2000.
struct DriveDateTime {
  std::uint8_t Year = 0;
  std::uint8_t Month = 0;
  std::uint8_t Day = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Min = 0;
};

// The fields of the status answer (command 0x30).
struct DriveStatus {
  std::uint8_t Phase = 3;
  std::uint8_t CurDoc = 0;
  std::uint8_t DocData = 0;
  std::uint8_t SessionState = 0;
  std::uint8_t Flags = 0;
  DriveDateTime LastDocDateTime{24, 1, 15, 10, 30};
  // The number in the status answer; empty: the drive's factory number.
  std::string NumberFN;
  std::uint32_t LastFD = 1;
};

// The expiry answer (command 0x32): date (hour and minute unused), maximum and made reports.
struct DriveExpiry {
  std::uint8_t Year = 26;
  std::uint8_t Month = 12;
  std::uint8_t Day = 31;
  std::uint8_t MaxReports = 30;
  std::uint8_t Reports = 1;
};

enum class FaultKind {
  Silence,    // no answer at all
  Stray,      // a stray byte written before the frame, in the same write
  BadCrc,     // the check value does not match
  CodeOnly,   // the message holds only the answer code
  Short,      // the answer data cut to `Bytes` bytes
  Code,       // the answer code replaced by `Code`, the data kept
  Length,     // the length field announces `Length`, the message and check value stay
  Truncated,  // only the first `Bytes` bytes of the frame are sent
  Empty,      // a message of length 0: no answer code at all
  Delay,      // the answer is sent `Delay` later
  Raw,        // `RawBytes` are sent as they stand instead of the frame
  Double,     // the frame is sent twice in one write
};

std::string_view FaultKindName(FaultKind kind);

inline constexpr std::size_t kForever = std::numeric_limits<std::size_t>::max();

// A fault applies to requests counted from 1 since the simulator started: every request when
// `Command` is empty, only requests with that command code otherwise. It hits the `At`-th
// counted request and the `Count` - 1 counted requests after it (`kForever`: all of them).
// Counting goes on across power cycles, so a fault that was used up stays used up.
struct Fault {
  FaultKind Kind = FaultKind::Silence;
  std::optional<std::uint8_t> Command;
  std::size_t At = 1;
  std::size_t Count = 1;
  std::uint8_t Byte = 0;     // Stray: the stray byte
  std::size_t Strays = 1;    // Stray: how many sends of the frame carry it (first + resends)
  std::size_t Bytes = 0;     // Short: data bytes kept; Truncated: frame bytes sent
  std::uint8_t Code = 0;     // Code: the answer code sent
  std::uint16_t Length = 0;  // Length: the length field sent
  std::optional<std::uint16_t>
      Crc;  // BadCrc: the check value sent (default: the right one ^ 0xFFFF)
  std::chrono::milliseconds Delay{0};  // Delay
  std::vector<std::uint8_t> RawBytes;  // Raw

  // True when this fault hits a request that is the `n`-th one it counts.
  bool Hits(std::size_t n) const { return n >= At && n - At < Count; }
};

// A document in the drive's archive: what the drive hands out for it, one answer per read
// request. Each entry is the data of one answer after the answer code, normally one TLV value in
// wire form (tag, length, data; all little-endian), but a scenario may give any bytes.
struct ArchivedDocument {
  // Fiscal documents: the type in the opening answer. Registration reports: 1 unless the
  // scenario gives the type (a drive that marks reports 0x41, 0x4B...), see `TypeGiven`.
  std::uint16_t Type = 0;
  // Registration reports: the scenario gave the type, so the opening answer carries it (2 bytes
  // LE); otherwise that answer has no data.
  bool TypeGiven = false;
  std::vector<std::vector<std::uint8_t>> Tlvs;
};

// The drive's archive: registration reports by their number (the byte the register sends) and
// fiscal documents by their fiscal document number.
struct DriveArchive {
  std::map<std::uint8_t, ArchivedDocument> Reports;
  std::map<std::uint32_t, ArchivedDocument> Documents;
};

struct Scenario {
  // The drive's factory number, 16 ASCII characters (command 0x31).
  std::string Number = "9960440300000001";
  DriveStatus Status;
  DriveExpiry Expiry;
  // Command code -> the answer code the drive gives instead of its usual one (data unchanged).
  std::map<std::uint8_t, std::uint8_t> AnswerCodes;
  // Every answer (and resend) is written this long after its request.
  std::chrono::milliseconds AnswerDelay{0};
  std::vector<Fault> Faults;
  DriveArchive Archive;
  // Tags the drive refuses in document data (command 0x07): answer code 11 TagNotAllowed with
  // the tag number.
  std::vector<std::uint16_t> RefusedTags;
};

// Reads a scenario from JSON text; every key is optional, unknown keys are refused.
platform::Result<Scenario> ParseScenario(std::string_view text);
// Reads the scenario file at `path`.
platform::Result<Scenario> LoadScenario(const std::filesystem::path& path);

}  // namespace fnsim
