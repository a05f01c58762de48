#pragma once
// A small raster image held in memory, as printers take them: a width, a height and one
// colour per pixel, row after row.

#include <cstddef>
#include <vector>

#include "graphic/color.h"

namespace graphic {

class Image {
 public:
  // The most pixels an image holds (64 MB of pixels; a receipt image is at most a few
  // hundred dots wide). It also keeps every pixel index within 32 bits on the board.
  static constexpr std::size_t kMaxPixels = std::size_t{1} << 24;

  // An image without pixels.
  Image() = default;
  // A `width` x `height` image filled with `fill`. A negative size counts as 0; a size of
  // more than kMaxPixels pixels gives an image without pixels.
  Image(int width, int height, Color fill = RGB{255, 255, 255});

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // The pixel at column x, row y; outside the image, white (bare paper).
  Color At(int x, int y) const;
  // Sets the pixel at column x, row y; outside the image, nothing happens.
  void Set(int x, int y, Color c);

  friend bool operator==(const Image&, const Image&) = default;

 private:
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Color> pixels_;
};

// The image resized to `width` x `height` by nearest-neighbour interpolation: each pixel of
// the result takes the source pixel under its centre. An empty source, or a size the
// constructor refuses, gives an empty image.
Image Scale(const Image& src, int width, int height);

// The image resized to `width` with its proportions kept (the height rounded, at least 1).
Image ScaleToWidth(const Image& src, int width);

// Every pixel converted by BlackAndWhiteModel.
Image ToBlackAndWhite(const Image& src);

}  // namespace graphic
