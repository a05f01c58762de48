#pragma once
// The small codes of documents and their lines: cashier, discount kind, payment-method
// attribute, tax identifier and document type. Plain values; safe from any thread. JSON: each
// code is its byte as a number.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/byte_code.h"

namespace kxtypes {

// Cashier number.
using Cashier = std::uint8_t;
// Discount or mark-up kind of a line.
using LineDiscountMarkup = std::uint8_t;

// Payment-method attribute of a line, 0 to 7.
class PayAttrib : public platform::ByteCode<PayAttrib> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "PayAttrib";

  constexpr bool IsValid() const { return Byte() <= 7; }
};

// Tax-rate identifier of a line, 1 to 6.
class TaxId : public platform::ByteCode<TaxId> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "TaxId";

  constexpr bool IsValid() const { return Byte() >= 1 && Byte() <= 6; }
  // The drive's numbering of the rate, 0 to 5 (wraps to 255 for the invalid 0).
  constexpr std::uint8_t FNTaxId() const { return static_cast<std::uint8_t>(Byte() - 1); }
};

// Kind of document. String() is the name; "" for a value without one.
class DocumentType : public platform::ByteCode<DocumentType> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "DocumentType";
  static constexpr std::array<platform::ByteName, 9> valueNames{{
      {0, "ПРИХОД"},
      {1, "РАСХОД"},
      {2, "ВОЗВРАТ ПРИХОДА"},
      {3, "ВОЗВРАТ РАСХОДА"},
      {128, "КОРР. ПРИХОДА"},
      {129, "КОРР. РАСХОДА"},
      {144, "ВНЕСЕНИЕ"},
      {145, "ВЫПЛАТА"},
      {255, "*** ANYDOC ***"},
  }};

  // Only the four receipt kinds 0 to 3.
  constexpr bool IsValid() const { return Byte() <= 3; }
};

}  // namespace kxtypes
