#pragma once
// The default window icon: raw pixels compiled into the executable, borrowed.

#include <cstdint>
#include <span>

namespace lumetra::context {

// 256 x 256, four bytes per pixel (red, green, blue, straight alpha), rows
// top to bottom.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  int width = 256;
  int height = 256;
};

}  // namespace lumetra::context
