#pragma once
// The perfect hash behind the asset table's index. The generator builds the
// index with buildAssetIndex; lookups use assetSlot with the same hash.

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/assets/asset_table.h"

namespace lumetra::assets {

std::uint64_t assetKeyHash(std::string_view key, std::uint32_t seed);

// The slot where `key` would sit; only meaningful for a non-empty index.
std::size_t assetSlot(const AssetIndex& index, std::string_view key);

struct AssetIndexData {
  std::vector<std::uint32_t> bucketSeeds;
  std::vector<std::uint32_t> slots;

  AssetIndex view() const { return {bucketSeeds, slots}; }
};

// Places every key in its own slot. Keys must be distinct; throws
// std::invalid_argument on a duplicate key.
AssetIndexData buildAssetIndex(const std::vector<std::string_view>& keys);

}  // namespace lumetra::assets
