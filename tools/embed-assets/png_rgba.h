#pragma once
// Decodes the window icon at build time into raw RGBA pixels.

#include <cstdint>
#include <span>
#include <vector>

namespace lumetra::embed {

inline constexpr int kIconSize = 256;

// The pixels of a 256x256 8-bit RGBA PNG without interlacing, rows top to
// bottom, exactly as stored (no gamma or colour conversion). Throws
// std::runtime_error with the reason for any other file.
std::vector<std::uint8_t> decodeIconRgba(std::span<const std::uint8_t> png);

}  // namespace lumetra::embed
