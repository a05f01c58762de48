/*
 * Checks a document's tax mode by bit arithmetic on the mode bytes.
 */
#include "kxtypes/regparm/modes.h"

#include <bit>
#include <cstdint>

#include "platform/log.h"

namespace kxtypes::regparm {

bool TaxMode::IsValid(TaxMode registered, bool againstRegistration) const {
  int bits = std::popcount(Byte());
  platform::log::Debugf("Check tax mode. Bit count: {}", bits);
  if (!againstRegistration) return bits == 1;
  // All ones means every document bit is registered: registered 00000101 with document 00000100
  // gives 11111111, but document 00000010 gives 11111101.
  auto result = static_cast<std::uint8_t>(registered.Byte() | static_cast<std::uint8_t>(~Byte()));
  platform::log::Debugf("Check tax mode. RP: {:08b} DOC: {:08b}, RESULT: {:08b}", registered.Byte(),
                        Byte(), result);
  return bits == 1 && result == 0xFF;
}

}  // namespace kxtypes::regparm
