#pragma once
// The printer's condition as its driver decodes it from a status reply.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "platform/mapping.h"

namespace printer::driver {

struct PrinterStatus {
  bool Offline = false;
  bool PaperOff = false;
  bool PaperNearOff = false;
  bool CoverOpen = false;
  bool RecoverableError = false;
  bool UnrecoverableError = false;
  bool InvalidAnswer = false;

  // Whether the printer can print: no flag is set but PaperNearOff, which only warns.
  bool Online() const;
  // The flags as bits: Offline bit 0, PaperOff 1, PaperNearOff 2, CoverOpen 3,
  // RecoverableError 4, UnrecoverableError 5, InvalidAnswer 6.
  std::uint8_t Byte() const;
  // This status with every flag cleared that is set in `ignore`.
  PrinterStatus IgnoreStatus(const PrinterStatus& ignore) const;

  friend bool operator==(const PrinterStatus&, const PrinterStatus&) = default;
};

}  // namespace printer::driver

template <>
struct platform::RecordFields<printer::driver::PrinterStatus> {
  using S = printer::driver::PrinterStatus;
  static constexpr std::string_view name = "PrinterStatus";
  static constexpr auto fields = std::tuple{Field("Offline", &S::Offline),
                                            Field("PaperOff", &S::PaperOff),
                                            Field("PaperNearOff", &S::PaperNearOff),
                                            Field("CoverOpen", &S::CoverOpen),
                                            Field("RecoverableError", &S::RecoverableError),
                                            Field("UnrecoverableError", &S::UnrecoverableError),
                                            Field("InvalidAnswer", &S::InvalidAnswer)};
};
