#pragma once
// Colours of printable images and the black-and-white model that a thermal printer's dots
// follow: every colour becomes black or white.

#include <cstdint>
#include <variant>

namespace graphic {

// A colour given by its red, green and blue levels.
struct RGB {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const RGB&, const RGB&) = default;
};

// A grey level, 0 black to 255 white.
struct Gray {
  std::uint8_t Y = 0;
  friend bool operator==(const Gray&, const Gray&) = default;
};

// A grey level that is either 0 (black, a printed dot) or 255 (white, bare paper). Only
// BlackAndWhiteModel makes one from other colours; one built by hand keeps its level.
struct BWColor {
  std::uint8_t Y = 0;
  bool Black() const { return Y == 0; }
  friend bool operator==(const BWColor&, const BWColor&) = default;
};

using Color = std::variant<RGB, Gray, BWColor>;

inline constexpr BWColor kBlack{0};
inline constexpr BWColor kWhite{255};

// The grey level of a colour with the luma weights 0.299, 0.587 and 0.114, rounded to the
// nearest level.
std::uint8_t GrayLevel(const Color& c);

// Converts colours to BWColor: a BWColor stays as it is; any other colour becomes white when
// its grey level is above 160 and black otherwise.
struct BWModel {
  // Levels above this one are white.
  static constexpr std::uint8_t kThreshold = 160;
  BWColor Convert(const Color& c) const;
};

inline constexpr BWModel BlackAndWhiteModel{};

}  // namespace graphic
