#include "graphic/image.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace graphic {

Image::Image(int width, int height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const std::uint64_t pixels = std::uint64_t{static_cast<unsigned>(width_)} * height_;
  if (pixels == 0 || pixels > kMaxPixels) {
    width_ = height_ = 0;
    return;
  }
  pixels_.assign(static_cast<std::size_t>(pixels), fill);
}

Color Image::At(int x, int y) const {
  if (!inside(x, y)) return kWhite;
  return pixels_[index(x, y)];
}

void Image::Set(int x, int y, Color c) {
  if (inside(x, y)) pixels_[index(x, y)] = c;
}

namespace {

// The source coordinate under the centre of destination pixel `d` of `dn`, for a source of
// `sn` pixels: floor((d + 0.5) * sn / dn), in 64 bits so that large sizes cannot overflow on
// a 32-bit board.
int sourceOf(int d, int dn, int sn) {
  const std::int64_t s = (2 * std::int64_t{d} + 1) * sn / (2 * std::int64_t{dn});
  return static_cast<int>(s);
}

}  // namespace

Image Scale(const Image& src, int width, int height) {
  Image out(width, height);
  if (src.Empty() || out.Empty()) return Image();
  for (int y = 0; y < height; ++y) {
    const int sy = sourceOf(y, height, src.Height());
    for (int x = 0; x < width; ++x) out.Set(x, y, src.At(sourceOf(x, width, src.Width()), sy));
  }
  return out;
}

Image ScaleToWidth(const Image& src, int width) {
  if (src.Empty() || width <= 0) return Image();
  const std::int64_t h =
      (std::int64_t{src.Height()} * width + src.Width() / 2) / std::int64_t{src.Width()};
  const std::int64_t maxHeight = std::numeric_limits<int>::max();
  return Scale(src, width, static_cast<int>(std::clamp<std::int64_t>(h, 1, maxHeight)));
}

Image ToBlackAndWhite(const Image& src) {
  Image out(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y) {
    for (int x = 0; x < src.Width(); ++x) out.Set(x, y, BlackAndWhiteModel.Convert(src.At(x, y)));
  }
  return out;
}

}  // namespace graphic
