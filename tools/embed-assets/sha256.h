#pragma once
// SHA-256 and standard Base64, for the scripts' CSP hash sources.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lumetra::embed {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

std::string base64(std::span<const std::uint8_t> data);

// "'sha256-<base64 of the digest>'"
std::string cspHashSource(std::span<const std::uint8_t> data);

}  // namespace lumetra::embed
