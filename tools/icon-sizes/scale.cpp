/*
 * Shrinks a square RGBA image by a whole factor with a box filter: each output pixel averages a
 * factor x factor block, alpha plainly and colour weighted by alpha.
 */
#include "tools/icon-sizes/scale.h"

#include <stdexcept>
#include <string>

namespace lumetra::icons {

std::vector<std::uint8_t> scaleDown(std::span<const std::uint8_t> pixels, int size, int to) {
  if (to <= 0 || size <= 0 || size % to != 0 || pixels.size() != std::size_t{4} * size * size) {
    throw std::invalid_argument("cannot scale a " + std::to_string(size) + " px icon to " + std::to_string(to) + " px");
  }
  const int factor = size / to;
  // 64-bit sums leave ample headroom: at factor 256 a block has 65536 pixels, and its colour sum
  // is at most 255 * 255 * 65536.
  const std::uint64_t count = std::uint64_t(factor) * factor;
  std::vector<std::uint8_t> out(std::size_t{4} * to * to);
  for (int y = 0; y < to; ++y) {
    for (int x = 0; x < to; ++x) {
      std::uint64_t alpha = 0, colour[3] = {0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        const std::uint8_t* row = pixels.data() + std::size_t{4} * (std::size_t(y * factor + dy) * size + x * factor);
        for (int dx = 0; dx < factor; ++dx) {
          const std::uint8_t* p = row + 4 * dx;
          alpha += p[3];
          for (int c = 0; c < 3; ++c) colour[c] += std::uint64_t(p[c]) * p[3];
        }
      }
      std::uint8_t* q = out.data() + std::size_t{4} * (std::size_t(y) * to + x);
      // Halves of the divisor are added to round to nearest; with one opaque red pixel among four,
      // red stays (65025 + 127) / 255 = 255 while alpha becomes (255 + 2) / 4 = 64, and a fully
      // transparent block gets black.
      for (int c = 0; c < 3; ++c) q[c] = alpha ? std::uint8_t((colour[c] + alpha / 2) / alpha) : 0;
      q[3] = std::uint8_t((alpha + count / 2) / count);
    }
  }
  return out;
}

}  // namespace lumetra::icons
