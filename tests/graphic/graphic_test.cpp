/*
 * Pins down colour conversion, pixel access and image scaling. A colour is reduced by weights to
 * one grey level, which decides between kBlack and kWhite, and ToBlackAndWhite is checked for the
 * same choice over a whole image. The scaling tests build a picture with numbered, scale it and
 * flatten it with levels, so a wrongly picked source pixel shows up as a wrong number. A refused
 * size gives an empty image instead of an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphic/color.h"
#include "graphic/image.h"

namespace graphic {
namespace {

struct ModelCase {
  std::string name;
  Color in;
  BWColor out;
};

TEST(BlackAndWhiteModelTest, ConvertsEveryColourToBlackOrWhite) {
  // The switch to white lies just above level 160: 160 stays black, 161 turns white. A number in
  // brackets in a name is the weighted level that decides the row.
  const std::vector<ModelCase> cases = {
      {"white", RGB{255, 255, 255}, kWhite},
      {"black", RGB{0, 0, 0}, kBlack},
      {"grey 160 is black", RGB{160, 160, 160}, kBlack},
      {"grey 161 is white", RGB{161, 161, 161}, kWhite},
      {"Gray 160", Gray{160}, kBlack},
      {"Gray 161", Gray{161}, kWhite},
      {"red (76)", RGB{255, 0, 0}, kBlack},
      {"green (150)", RGB{0, 255, 0}, kBlack},
      {"yellow (226)", RGB{255, 255, 0}, kWhite},
      // 0.299*120 + 0.587*200 + 0.114*100 = 164.7
      {"light green", RGB{120, 200, 100}, kWhite},
      // 0.299*100 + 0.587*200 + 0.114*50 = 153.0
      {"darker green", RGB{100, 200, 50}, kBlack},
      {"BWColor white", kWhite, kWhite},
      {"BWColor black", kBlack, kBlack},
      // A BWColor is taken as it is, whatever its level.
      {"BWColor of another level", BWColor{200}, BWColor{200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlackAndWhiteModel.Convert(c.in), c.out);
  }
}

TEST(GrayLevelTest, LumaWeights) {
  EXPECT_EQ(GrayLevel(RGB{255, 0, 0}), 76);
  // 0.587 * 255 = 149.685 gives 150, so the level is rounded, not cut.
  EXPECT_EQ(GrayLevel(RGB{0, 255, 0}), 150);
  EXPECT_EQ(GrayLevel(RGB{0, 0, 255}), 29);
  EXPECT_EQ(GrayLevel(RGB{255, 255, 255}), 255);
  EXPECT_EQ(GrayLevel(RGB{37, 37, 37}), 37);
  EXPECT_EQ(GrayLevel(Gray{93}), 93);
}

TEST(ImageTest, PixelsInsideAndOutside) {
  Image img(2, 3, kBlack);
  EXPECT_EQ(img.Width(), 2);
  EXPECT_EQ(img.Height(), 3);
  img.Set(1, 2, RGB{1, 2, 3});
  EXPECT_EQ(img.At(1, 2), Color(RGB{1, 2, 3}));
  EXPECT_EQ(img.At(0, 0), Color(kBlack));
  // Reads outside the image, past the far edge or below zero, give white.
  EXPECT_EQ(img.At(2, 0), Color(kWhite));
  EXPECT_EQ(img.At(0, -1), Color(kWhite));
  img.Set(5, 5, kBlack);  // ignored
  EXPECT_EQ(Image(-1, 4), Image());
  EXPECT_TRUE(Image(0, 4).Empty());
}

// 4096 * 4096 = 16777216 pixels still pass and one more column does not. Wrapped to 32 bits, 65536
// * 65537 would come to 65536 pixels and slip under the cap.
TEST(ImageTest, SizeIsCapped) {
  EXPECT_FALSE(Image(4096, 4096).Empty());
  EXPECT_TRUE(Image(4097, 4096).Empty());
  // The pixel count does not fit 32 bits: refused, not wrapped round.
  EXPECT_TRUE(Image(65536, 65537).Empty());
  EXPECT_TRUE(Scale(Image(2, 2), 70000, 70000).Empty());
}

// An image whose pixel (x, y) is Gray{10*y + x}.
Image numbered(int w, int h) {
  // Keep 10*y + x within a byte, and the width at 10 or less, or two pixels share a level.
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.Set(x, y, Gray{static_cast<std::uint8_t>(10 * y + x)});
  }
  return img;
}

std::vector<int> levels(const Image& img) {
  std::vector<int> out;
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) out.push_back(GrayLevel(img.At(x, y)));
  }
  return out;
}

TEST(ScaleTest, NearestNeighbour) {
  // Enlarged: each pixel repeated.
  EXPECT_EQ(levels(Scale(numbered(2, 2), 4, 4)),
            (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1, 10, 10, 11, 11, 10, 10, 11, 11}));
  // Reduced: the pixel under each new pixel's centre.
  EXPECT_EQ(levels(Scale(numbered(4, 1), 2, 1)), (std::vector<int>{1, 3}));
  // Centres: 0.5 * 3 / 2 = 0.75 takes pixel 0, 1.5 * 3 / 2 = 2.25 takes pixel 2. Sampling by left
  // edges would give 0 and 1.
  EXPECT_EQ(levels(Scale(numbered(3, 1), 2, 1)), (std::vector<int>{0, 2}));
  EXPECT_EQ(levels(Scale(numbered(3, 2), 3, 2)), levels(numbered(3, 2)));
  EXPECT_TRUE(Scale(numbered(3, 2), 0, 2).Empty());
  EXPECT_TRUE(Scale(Image(), 3, 2).Empty());
}

TEST(ScaleTest, ToWidthKeepsProportions) {
  const Image a = ScaleToWidth(numbered(3, 2), 6);
  EXPECT_EQ(a.Width(), 6);
  EXPECT_EQ(a.Height(), 4);
  // In proportion the height would be 1 * 2 / 8 = 0.25 of a row.
  const Image b = ScaleToWidth(numbered(8, 1), 2);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 1);  // never below one row
  EXPECT_TRUE(ScaleToWidth(numbered(3, 2), -5).Empty());
}

TEST(ToBlackAndWhiteTest, ConvertsEveryPixel) {
  Image img(2, 1);
  img.Set(0, 0, RGB{200, 200, 200});
  // 0.299*20 + 0.587*40 + 0.114*60 = 36.3, well under the threshold.
  img.Set(1, 0, RGB{20, 40, 60});
  const Image bw = ToBlackAndWhite(img);
  EXPECT_EQ(bw.At(0, 0), Color(kWhite));
  EXPECT_EQ(bw.At(1, 0), Color(kBlack));
}

}  // namespace
}  // namespace graphic
