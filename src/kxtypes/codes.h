#pragma once
// The small codes of documents and their lines: cashier, discount kind, payment-method
// attribute, tax identifier and document type. Plain values; safe from any thread.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace kxtypes {

// Cashier number.
using Cashier = std::uint8_t;
// Discount or mark-up kind of a line.
using LineDiscountMarkup = std::uint8_t;

// Payment-method attribute of a line, 0 to 7.
class PayAttrib {
 public:
  constexpr PayAttrib() = default;
  constexpr explicit PayAttrib(std::uint8_t v) : v_(v) {}

  constexpr bool IsValid() const { return v_ <= 7; }
  constexpr std::uint8_t Byte() const { return v_; }

  friend constexpr auto operator<=>(PayAttrib, PayAttrib) = default;

 private:
  std::uint8_t v_ = 0;
};

// Tax-rate identifier of a line, 1 to 6.
class TaxId {
 public:
  constexpr TaxId() = default;
  constexpr explicit TaxId(std::uint8_t v) : v_(v) {}

  constexpr bool IsValid() const { return v_ >= 1 && v_ <= 6; }
  // The drive's numbering of the rate, 0 to 5 (wraps to 255 for the invalid 0).
  constexpr std::uint8_t FNTaxId() const { return static_cast<std::uint8_t>(v_ - 1); }
  constexpr std::uint8_t Byte() const { return v_; }

  friend constexpr auto operator<=>(TaxId, TaxId) = default;

 private:
  std::uint8_t v_ = 0;
};

// Kind of document: 0 "ПРИХОД", 1 "РАСХОД", 2 "ВОЗВРАТ ПРИХОДА", 3 "ВОЗВРАТ РАСХОДА",
// 128 "КОРР. ПРИХОДА", 129 "КОРР. РАСХОДА", 144 "ВНЕСЕНИЕ", 145 "ВЫПЛАТА",
// 255 "*** ANYDOC ***".
class DocumentType {
 public:
  constexpr DocumentType() = default;
  constexpr explicit DocumentType(std::uint8_t v) : v_(v) {}

  // Only the four receipt kinds 0 to 3.
  constexpr bool IsValid() const { return v_ <= 3; }
  constexpr std::uint8_t Byte() const { return v_; }
  std::vector<std::uint8_t> Bytes() const { return {v_}; }
  // The name; "" for a value without one.
  std::string String() const;

  friend constexpr auto operator<=>(DocumentType, DocumentType) = default;

 private:
  std::uint8_t v_ = 0;
};

// JSON: each code is its byte as a number.
void to_json(nlohmann::json& j, PayAttrib v);
void from_json(const nlohmann::json& j, PayAttrib& v);
void to_json(nlohmann::json& j, TaxId v);
void from_json(const nlohmann::json& j, TaxId& v);
void to_json(nlohmann::json& j, DocumentType v);
void from_json(const nlohmann::json& j, DocumentType& v);

}  // namespace kxtypes

template <>
struct fmt::formatter<kxtypes::DocumentType> : fmt::formatter<std::string_view> {
  auto format(kxtypes::DocumentType v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
