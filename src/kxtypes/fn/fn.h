#pragma once
// Fiscal counters: document numbers, fiscal signs and turn numbers as the drive counts them,
// with their little-endian byte forms, and the fiscal report that names one archived document.
// Plain values without state; safe to use from any thread.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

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

// JSON: the counters are numbers; FiscalReport is {"FiscalDocNumber":n,"FiscalSign":n};
// FNData is {"DocumentNumber":n,"FiscalDocNumber":n,"FiscalSign":n} (the embedded report's
// keys sit beside DocumentNumber). A missing key leaves the field
// unchanged; a value of the wrong kind throws nlohmann's exceptions.
void to_json(nlohmann::json& j, FiscalDocNumber v);
void from_json(const nlohmann::json& j, FiscalDocNumber& v);
void to_json(nlohmann::json& j, FiscalSign v);
void from_json(const nlohmann::json& j, FiscalSign& v);
void to_json(nlohmann::json& j, TurnNumber v);
void from_json(const nlohmann::json& j, TurnNumber& v);
void to_json(nlohmann::json& j, DocNumber v);
void from_json(const nlohmann::json& j, DocNumber& v);
void to_json(nlohmann::json& j, const FiscalReport& v);
void from_json(const nlohmann::json& j, FiscalReport& v);
void to_json(nlohmann::json& j, const FNData& v);
void from_json(const nlohmann::json& j, FNData& v);

}  // namespace kxtypes::fn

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
// ("{FiscalDocNumber:1 FiscalSign:0}") with "{:+}".
template <>
struct fmt::formatter<kxtypes::fn::FiscalReport> : platform::PlusVFormatter {
  auto format(const kxtypes::fn::FiscalReport& v, fmt::format_context& ctx) const {
    return plus ? fmt::format_to(ctx.out(), "{{FiscalDocNumber:{} FiscalSign:{}}}",
                                 v.FiscalDocNumber, v.FiscalSign)
                : fmt::format_to(ctx.out(), "{{{} {}}}", v.FiscalDocNumber, v.FiscalSign);
  }
};

template <>
struct fmt::formatter<kxtypes::fn::FNData> : fmt::formatter<kxtypes::fn::FiscalReport> {
  auto format(const kxtypes::fn::FNData& v, fmt::format_context& ctx) const {
    const kxtypes::fn::FiscalReport& r = v;
    return plus ? fmt::format_to(ctx.out(), "{{DocumentNumber:{} FiscalReport:{:+}}}",
                                 v.DocumentNumber, r)
                : fmt::format_to(ctx.out(), "{{{} {}}}", v.DocumentNumber, r);
  }
};
