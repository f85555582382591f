#pragma once
// The window icon at build time: decoded into raw RGBA pixels, and smaller
// copies of it encoded for the icon theme.

#include <cstdint>
#include <span>
#include <vector>

namespace lumetra::embed {

inline constexpr int kIconSize = 256;

// The pixels of a 256x256 8-bit RGBA PNG without interlacing, rows top to
// bottom, exactly as stored (no gamma or colour conversion). Throws
// std::runtime_error with the reason for any other file.
std::vector<std::uint8_t> decodeIconRgba(std::span<const std::uint8_t> png);

// A size x size 8-bit RGBA PNG without interlacing of `pixels` (rows top to
// bottom, straight alpha). Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> encodeRgbaPng(std::span<const std::uint8_t> pixels, int size);

}  // namespace lumetra::embed
