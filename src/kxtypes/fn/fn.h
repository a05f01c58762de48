#pragma once
// Fiscal counters: document numbers, fiscal signs and turn numbers as the drive counts them,
// with their little-endian byte forms, and the fiscal report that names one archived document.
// Plain values without state; safe to use from any thread.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "platform/mapping.h"
#include "platform/plus_v_formatter.h"

namespace kxtypes::fn {

// Number of a fiscal document in the drive.
class FiscalDocNumber {
 public:
  constexpr FiscalDocNumber() = default;
  constexpr explicit FiscalDocNumber(std::uint32_t v) : v_(v) {}

  constexpr std::int64_t Int() const { return v_; }
  constexpr std::uint32_t Uint32() const { return v_; }
  // 4 bytes, least significant first.
  std::array<std::uint8_t, 4> Bytes() const;

  friend constexpr auto operator<=>(FiscalDocNumber, FiscalDocNumber) = default;

 private:
  std::uint32_t v_ = 0;
};

// The fiscal sign the drive computed for a document.
class FiscalSign {
 public:
  constexpr FiscalSign() = default;
  constexpr explicit FiscalSign(std::uint32_t v) : v_(v) {}

  constexpr std::int64_t Int() const { return v_; }
  constexpr std::uint32_t Uint32() const { return v_; }
  // 4 bytes, least significant first.
  std::array<std::uint8_t, 4> Bytes() const;

  friend constexpr auto operator<=>(FiscalSign, FiscalSign) = default;

 private:
  std::uint32_t v_ = 0;
};

// Number of a turn (shift).
class TurnNumber {
 public:
  constexpr TurnNumber() = default;
  constexpr explicit TurnNumber(std::uint16_t v) : v_(v) {}

  constexpr int Int() const { return v_; }
  constexpr std::uint16_t Uint16() const { return v_; }
  constexpr std::uint32_t Uint32() const { return v_; }
  // 2 bytes, least significant first.
  std::array<std::uint8_t, 2> Bytes() const;

  friend constexpr auto operator<=>(TurnNumber, TurnNumber) = default;

 private:
  std::uint16_t v_ = 0;
};

// Number of a document within its turn.
class DocNumber {
 public:
  constexpr DocNumber() = default;
  constexpr explicit DocNumber(std::uint16_t v) : v_(v) {}

  constexpr int Int() const { return v_; }
  constexpr std::uint32_t Uint32() const { return v_; }
  // 2 bytes, least significant first.
  std::array<std::uint8_t, 2> Bytes() const;

  friend constexpr auto operator<=>(DocNumber, DocNumber) = default;

 private:
  std::uint16_t v_ = 0;
};

struct FNData;

// Names one fiscal document of the drive: its number and its fiscal sign.
struct FiscalReport {
  fn::FiscalDocNumber FiscalDocNumber;
  fn::FiscalSign FiscalSign;

  // This report as drive data with DocumentNumber 0. `FNData` inherits it, so a
  // `const FiscalReport&` is the source of an `FNData` for either type.
  fn::FNData FNData() const;

  friend bool operator==(const FiscalReport&, const FiscalReport&) = default;
};

// Drive data of a closed document or report: the document number within the turn and the
// fiscal report. The report is embedded: its fields and `FNData()` are those of this record.
struct FNData : FiscalReport {
  std::uint16_t DocumentNumber = 0;

  friend bool operator==(const FNData&, const FNData&) = default;
};

inline fn::FNData FiscalReport::FNData() const {
  fn::FNData d;
  static_cast<FiscalReport&>(d) = *this;
  return d;
}

}  // namespace kxtypes::fn

// JSON: the counters are numbers; FiscalReport is {"FiscalDocNumber":n,"FiscalSign":n};
// FNData is {"DocumentNumber":n,"FiscalDocNumber":n,"FiscalSign":n} (the embedded report's
// keys sit beside DocumentNumber).
template <>
struct platform::JsonValue<kxtypes::fn::FiscalDocNumber>
    : platform::JsonInteger<kxtypes::fn::FiscalDocNumber, std::uint32_t,
                            &kxtypes::fn::FiscalDocNumber::Uint32> {
  static constexpr std::string_view name = "FiscalDocNumber";
};
template <>
struct platform::JsonValue<kxtypes::fn::FiscalSign>
    : platform::JsonInteger<kxtypes::fn::FiscalSign, std::uint32_t,
                            &kxtypes::fn::FiscalSign::Uint32> {
  static constexpr std::string_view name = "FiscalSign";
};
template <>
struct platform::JsonValue<kxtypes::fn::TurnNumber>
    : platform::JsonInteger<kxtypes::fn::TurnNumber, std::uint16_t,
                            &kxtypes::fn::TurnNumber::Uint16> {
  static constexpr std::string_view name = "TurnNumber";
};
template <>
struct platform::JsonValue<kxtypes::fn::DocNumber> {
  static constexpr std::string_view name = "DocNumber";
  static std::uint16_t To(kxtypes::fn::DocNumber v) { return static_cast<std::uint16_t>(v.Int()); }
  static platform::Status From(std::uint16_t n, kxtypes::fn::DocNumber& v) {
    v = kxtypes::fn::DocNumber(n);
    return {};
  }
};
template <>
struct platform::RecordFields<kxtypes::fn::FiscalReport> {
  static constexpr std::string_view name = "FiscalReport";
  static constexpr auto fields =
      std::tuple{Field("FiscalDocNumber", &kxtypes::fn::FiscalReport::FiscalDocNumber),
                 Field("FiscalSign", &kxtypes::fn::FiscalReport::FiscalSign)};
};
template <>
struct platform::RecordFields<kxtypes::fn::FNData> {
  static constexpr std::string_view name = "FNData";
  static constexpr auto fields =
      std::tuple{Field("DocumentNumber", &kxtypes::fn::FNData::DocumentNumber),
                 Embed<kxtypes::fn::FiscalReport>("FiscalReport")};
};

// The counters print as plain numbers.
template <>
struct fmt::formatter<kxtypes::fn::FiscalDocNumber> : fmt::formatter<std::uint32_t> {
  auto format(kxtypes::fn::FiscalDocNumber v, fmt::format_context& ctx) const {
    return fmt::formatter<std::uint32_t>::format(v.Uint32(), ctx);
  }
};
template <>
struct fmt::formatter<kxtypes::fn::FiscalSign> : fmt::formatter<std::uint32_t> {
  auto format(kxtypes::fn::FiscalSign v, fmt::format_context& ctx) const {
    return fmt::formatter<std::uint32_t>::format(v.Uint32(), ctx);
  }
};
template <>
struct fmt::formatter<kxtypes::fn::TurnNumber> : fmt::formatter<std::uint32_t> {
  auto format(kxtypes::fn::TurnNumber v, fmt::format_context& ctx) const {
    return fmt::formatter<std::uint32_t>::format(v.Uint32(), ctx);
  }
};
template <>
struct fmt::formatter<kxtypes::fn::DocNumber> : fmt::formatter<std::uint32_t> {
  auto format(kxtypes::fn::DocNumber v, fmt::format_context& ctx) const {
    return fmt::formatter<std::uint32_t>::format(v.Uint32(), ctx);
  }
};

// The records print as Go's %v ("{1 0}") with "{}" and as %+v
// ("{FiscalDocNumber:1 FiscalSign:0}") with "{:+}", from their field lists.
template <>
struct fmt::formatter<kxtypes::fn::FiscalReport> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::fn::FiscalReport& v,
                                       fmt::format_context& ctx) const;
};
template <>
struct fmt::formatter<kxtypes::fn::FNData> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::fn::FNData& v,
                                       fmt::format_context& ctx) const;
};
