#pragma once
// Scales the 256x256 window icon down by a whole factor.

#include <cstdint>
#include <span>
#include <vector>

namespace lumetra::icons {

// `pixels` (size x size RGBA, straight alpha) averaged over factor x factor
// blocks, where size / factor == `to`. Colours are weighted by their alpha, so
// transparent pixels do not darken an edge. Throws std::invalid_argument when
// `to` does not divide `size`.
std::vector<std::uint8_t> scaleDown(std::span<const std::uint8_t> pixels, int size, int to);

}  // namespace lumetra::icons
