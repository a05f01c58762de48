#pragma once
// Status and identity commands of the fiscal drive. Each sends one request through the
// transport it is given. A transport or decoding failure is the error of the Result; a
// drive that answered gives its record together with its answer code, NoError included.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "fiscal_store/fd_error.h"
#include "fiscal_store/transport/transport.h"
#include "platform/error.h"
#include "platform/json_decode.h"

namespace fiscal_store {

// A record the drive answered with, and its answer code.
template <class T>
struct Answer {
  T value;
  FDError code;
};

// A date and time as the drive sends it; the year counts from 2000.
struct DateTime {
  std::uint8_t Year = 0;
  std::uint8_t Month = 0;
  std::uint8_t Day = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Min = 0;

  // The point in time in the device's local time zone, second 0 (years to 2255, as the drive's
  // year byte reaches).
  std::chrono::system_clock::time_point ToTime() const;
};

// The drive status (answer to 0x30).
struct StatusRespone {
  std::uint8_t Phase = 0;  // 3 is the fiscal mode
  std::uint8_t CurDoc = 0;
  std::uint8_t DocData = 0;
  std::uint8_t SessionState = 0;
  std::uint8_t Flags = 0;
  fiscal_store::DateTime DateTime;  // of the last document
  std::string NumberFN;             // 16 ASCII characters
  std::uint32_t LastFD = 0;

  std::string String() const;
};

// The drive's expiry record (answer to 0x32); only the date of Datetime is filled.
struct FNExpirationData {
  DateTime Datetime;
  std::uint8_t MaxReports = 0;
  std::uint8_t Reports = 0;
};

inline constexpr std::uint8_t kCmdStatus = 0x30;
inline constexpr std::uint8_t kCmdFNNumber = 0x31;
inline constexpr std::uint8_t kCmdExpiration = 0x32;

// Up to `retryCount` attempts while the exchange fails; the last attempt's error when all
// fail. An answer without data power-cycles the drive and gives "EOF"; fewer than 30 data
// bytes give "unexpected EOF". With `retryCount` of 0 or less nothing is sent and the error
// is "no status attempts". An answer with code 0 sets the installed LastFDGauge to LastFD.
platform::Result<Answer<StatusRespone>> GetStatus(transport::FNTransport& tr,
                                                  std::chrono::nanoseconds timeout, int retryCount);

// Optional observer of the number of the drive's last fiscal document, as the status answers
// report it. None is installed by default; the last installed one serves every later status
// read of the process (nullptr removes it). Safe from any thread; Set is called outside any
// lock of this package.
class LastFDGauge {
 public:
  virtual ~LastFDGauge() = default;
  virtual void Set(std::uint32_t lastFD) = 0;
};
void SetLastFDGauge(std::shared_ptr<LastFDGauge> gauge);

// The factory number (the connection's default time-out applies): the 16 data bytes after the
// answer code as they are. A drive that sends its code alone sends no number: the number is
// empty then, whatever the code. With code 0, 1 to 15 data bytes give "unexpected EOF".
platform::Result<Answer<std::string>> GetFNNumber(transport::FNTransport& tr);

// Fewer than 8 response bytes give "bad len, need 8, has N".
platform::Result<Answer<FNExpirationData>> GetFNExpirationData(transport::FNTransport& tr,
                                                               std::chrono::nanoseconds timeout);

// Decodes the 30 status data bytes (little-endian). Gives "EOF" for no data and
// "unexpected EOF" for fewer than 30 bytes.
platform::Result<StatusRespone> DecodeStatus(std::span<const std::uint8_t> data);

}  // namespace fiscal_store

template <>
struct platform::RecordFields<fiscal_store::DateTime> {
  using T = fiscal_store::DateTime;
  static constexpr auto fields =
      std::tuple{Field("Year", &T::Year), Field("Month", &T::Month), Field("Day", &T::Day),
                 Field("Hour", &T::Hour), Field("Min", &T::Min)};
};

template <>
struct platform::RecordFields<fiscal_store::FNExpirationData> {
  using T = fiscal_store::FNExpirationData;
  static constexpr auto fields =
      std::tuple{Field("Datetime", &T::Datetime), Field("MaxReports", &T::MaxReports),
                 Field("Reports", &T::Reports)};
};
