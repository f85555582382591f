#pragma once
// Helpers shared by the asset tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/assets/asset_table.h"

namespace lumetra::assets {

// Generated from tests/host/assets/fixture-dist.
EmbeddedAssetTable fixtureAssetTable();

namespace test {

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// The first key with this prefix and suffix; empty when there is none.
inline std::string findKey(const EmbeddedAssetTable& table, std::string_view prefix, std::string_view suffix) {
  for (const AssetEntry& entry : table.entries) {
    if (entry.key.starts_with(prefix) && entry.key.ends_with(suffix)) return std::string(entry.key);
  }
  return {};
}

}  // namespace test
}  // namespace lumetra::assets
