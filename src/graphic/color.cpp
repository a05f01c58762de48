#include "graphic/color.h"

#include <cstdint>

namespace graphic {
namespace {

struct GrayOf {
  std::uint8_t operator()(const RGB& c) const {
    // The weights scaled to 1 << 16 (19595 + 38470 + 7471 = 65536); the sum of 8-bit levels
    // times them stays below 2^24, so 32 bits are enough on every target.
    const std::uint32_t y = 19595u * c.R + 38470u * c.G + 7471u * c.B + (1u << 15);
    return static_cast<std::uint8_t>(y >> 16);
  }
  std::uint8_t operator()(const Gray& c) const { return c.Y; }
  std::uint8_t operator()(const BWColor& c) const { return c.Y; }
};

}  // namespace

std::uint8_t GrayLevel(const Color& c) { return std::visit(GrayOf{}, c); }

BWColor BWModel::Convert(const Color& c) const {
  if (const auto* bw = std::get_if<BWColor>(&c)) return *bw;
  return GrayLevel(c) > kThreshold ? kWhite : kBlack;
}

}  // namespace graphic
