// The drive's identity and status commands.

#include <cstddef>
#include <string>

#include "fnsim/drive.h"

namespace fnsim {
namespace {

constexpr std::uint8_t kStatus = 0x30;
constexpr std::uint8_t kNumber = 0x31;
constexpr std::uint8_t kExpiry = 0x32;

constexpr std::size_t kStatusSize = 30;

// Thirty bytes: phase, current document, document data, turn state, flags, the date and time
// of the last document (year from 2000, month, day, hour, minute), the 16-character number,
// the last fiscal document number (little-endian).
std::vector<std::uint8_t> statusData(const Scenario& s) {
  const auto& st = s.Status;
  const auto& dt = st.LastDocDateTime;
  const std::string& number = st.NumberFN.empty() ? s.Number : st.NumberFN;
  std::vector<std::uint8_t> d;
  d.reserve(kStatusSize);
  for (auto b : {st.Phase, st.CurDoc, st.DocData, st.SessionState, st.Flags, dt.Year, dt.Month,
                 dt.Day, dt.Hour, dt.Min}) {
    d.push_back(b);
  }
  for (char c : number) d.push_back(static_cast<std::uint8_t>(c));
  for (int shift = 0; shift < 32; shift += 8) {
    d.push_back(static_cast<std::uint8_t>((st.LastFD >> shift) & 0xFF));
  }
  return d;
}

}  // namespace

void RegisterStatusCommands(Drive& drive) {
  const Scenario& s = drive.GetScenario();
  drive.Handle(kStatus,
               [&s](std::span<const std::uint8_t>) { return Answer{kNoError, statusData(s)}; });
  drive.Handle(kNumber, [&s](std::span<const std::uint8_t>) {
    return Answer{kNoError, std::vector<std::uint8_t>(s.Number.begin(), s.Number.end())};
  });
  drive.Handle(kExpiry, [&s](std::span<const std::uint8_t>) {
    const auto& e = s.Expiry;
    return Answer{kNoError, {e.Year, e.Month, e.Day, e.MaxReports, e.Reports}};
  });
}

}  // namespace fnsim
