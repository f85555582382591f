// The icon theme's smaller copies of the window icon.
#include "tools/icon-sizes/scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/embed-assets/png_rgba.h"

namespace {

using lumetra::icons::scaleDown;
using Pixel = std::array<std::uint8_t, 4>;

// Builds a size×size RGBA buffer, row by row at 4 bytes per pixel, asking pixelAt for each (x, y).
std::vector<std::uint8_t> filled(int size, auto pixelAt) {
  std::vector<std::uint8_t> pixels(std::size_t{4} * size * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Pixel p = pixelAt(x, y);
      std::copy(p.begin(), p.end(), pixels.begin() + 4 * (std::size_t(y) * size + x));
    }
  }
  return pixels;
}

// Reads one pixel from the same row-major, 4-byte layout that filled writes.
Pixel at(const std::vector<std::uint8_t>& pixels, int size, int x, int y) {
  const auto* p = pixels.data() + 4 * (std::size_t(y) * size + x);
  return {p[0], p[1], p[2], p[3]};
}

TEST(IconSizes, AveragesBlocksWeightedByAlpha) {
  // Left half opaque orange, right half transparent black: an edge block keeps
  // the orange at half coverage instead of turning brown.
  const Pixel orange{0xE6, 0x7E, 0x22, 0xFF};
  // With the boundary at 128, every block at both 32 and 128 is wholly orange or wholly
  // transparent, so the corners come out exact.
  const auto pixels = filled(256, [&](int x, int) { return x < 128 ? orange : Pixel{0, 0, 0, 0}; });
  for (int to : {32, 128}) {
    const auto small = scaleDown(pixels, 256, to);
    ASSERT_EQ(small.size(), std::size_t{4} * to * to);
    EXPECT_EQ(at(small, to, 0, 0), orange) << to;
    EXPECT_EQ(at(small, to, to - 1, to - 1), (Pixel{0, 0, 0, 0})) << to;
  }
  const auto shifted = filled(256, [&](int x, int) { return x < 126 ? orange : Pixel{0, 0, 0, 0}; });
  // Going from 256 to 32 averages 8×8 blocks, and column 15 covers source columns 120..127. Six
  // columns are opaque, so alpha is 6·255/8 = 191.25, truncated to 191. Weighting colour by alpha
  // keeps the pure orange instead of mixing in black.
  const Pixel edge = at(scaleDown(shifted, 256, 32), 32, 15, 0);  // columns 120..127: 6 of 8 opaque
  EXPECT_EQ(edge, (Pixel{0xE6, 0x7E, 0x22, 191}));
}

TEST(IconSizes, RefusesSizesThatDoNotDivide) {
  const std::vector<std::uint8_t> pixels(std::size_t{4} * 256 * 256);
  // 256 is not a multiple of 48.
  EXPECT_THROW(scaleDown(pixels, 256, 48), std::invalid_argument);
  EXPECT_THROW(scaleDown(pixels, 256, 0), std::invalid_argument);
  // A 16-byte buffer cannot hold the 256×256 image it claims to be.
  EXPECT_THROW(scaleDown(std::vector<std::uint8_t>(16), 256, 32), std::invalid_argument);
}

TEST(IconSizes, EncodesWhatTheDecoderReadsBack) {
  const auto pixels = filled(256, [](int x, int y) {
    // Every channel varies with position, so a decode that swapped channels or rows would not
    // match.
    return Pixel{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), std::uint8_t(255 - x)};
  });
  EXPECT_EQ(lumetra::embed::decodeIconRgba(lumetra::embed::encodeRgbaPng(pixels, 256)), pixels);
  // Encoding with width 128 does not match the size of the 256×256 buffer, and is refused.
  EXPECT_THROW(lumetra::embed::encodeRgbaPng(pixels, 128), std::runtime_error);
}

}  // namespace
