/*
 * Gives document types their printed names and carries the three code classes to and from JSON as
 * bare byte numbers, with no validity check in either direction.
 */
#include "kxtypes/codes.h"

#include <nlohmann/json.hpp>

namespace kxtypes {

// The same names stand in valueNames in the header, so a change must be made in both. IsValid is
// narrower: 128 has a name here but is not valid.
std::string DocumentType::String() const {
  switch (v_) {
    case 0:
      return "ПРИХОД";
    case 1:
      return "РАСХОД";
    case 2:
      return "ВОЗВРАТ ПРИХОДА";
    case 3:
      return "ВОЗВРАТ РАСХОДА";
    case 128:
      return "КОРР. ПРИХОДА";
    case 129:
      return "КОРР. РАСХОДА";
    case 144:
      return "ВНЕСЕНИЕ";
    case 145:
      return "ВЫПЛАТА";
    case 255:
      return "*** ANYDOC ***";
    default:
      return "";
  }
}

void to_json(nlohmann::json& j, PayAttrib v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, PayAttrib& v) { v = PayAttrib(j.get<std::uint8_t>()); }
void to_json(nlohmann::json& j, TaxId v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, TaxId& v) { v = TaxId(j.get<std::uint8_t>()); }
void to_json(nlohmann::json& j, DocumentType v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, DocumentType& v) {
  v = DocumentType(j.get<std::uint8_t>());
}

}  // namespace kxtypes
