#pragma once
// Turns a page build folder into the C++ source of its asset table.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::embed {

struct PlainAsset {
  std::string key;  // "/assets/index-<hash>.js"
  std::vector<std::uint8_t> bytes;
};

struct GeneratorOptions {
  std::filesystem::path dist;
  std::string function;                // defines lumetra::assets::<function>()
  std::optional<std::string> iconKey;  // e.g. "/icon.png"
  std::string iconFunction;            // defines lumetra::assets::<iconFunction>()
};

// Every regular file below `dist`: in each folder its files first, then its
// subfolders, each sorted by name. Throws std::runtime_error when `dist` has
// no index.html or a file cannot be read.
std::vector<PlainAsset> collectAssets(const std::filesystem::path& dist);

// Brotli at quality 11; checked by decoding it back.
std::vector<std::uint8_t> compressAsset(const std::vector<std::uint8_t>& plain);

// The whole generated source. Throws std::runtime_error on any failure.
std::string generateSource(const GeneratorOptions& options);

}  // namespace lumetra::embed
