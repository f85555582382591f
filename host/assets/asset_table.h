#pragma once
// The compiled-in asset table: every page file Brotli-compressed, a perfect
// hash index over the keys, and the scripts' CSP hash sources. The table is a
// cheap value that refers to constant data; nothing is prepared at start-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumetra::assets {

struct AssetEntry {
  std::string_view key;                  // "/assets/index-<hash>.js"
  std::span<const std::uint8_t> stored;  // a complete Brotli stream of the file
};

enum class CspHashKind { Script, Style };

struct CspHashEntry {
  CspHashKind kind;
  std::string_view source;  // "'sha256-<base64>'"
};

struct PageCspHashes {
  std::string_view key;  // an HTML asset's key
  std::span<const CspHashEntry> hashes;
};

// Hash-and-displace index: a key's bucket gives the seed that places it in
// its slot; the slot names the one entry to compare with.
struct AssetIndex {
  std::span<const std::uint32_t> bucketSeeds;
  std::span<const std::uint32_t> slots;  // entry number, or kEmptySlot
};

inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

struct EmbeddedAssetTable {
  std::span<const AssetEntry> entries;
  std::span<const CspHashEntry> globalCspHashes;
  std::span<const PageCspHashes> pageCspHashes;
  AssetIndex index;
};

// The entry whose key equals `key` exactly (case-sensitive), found with one
// key comparison; nullptr when there is none.
const AssetEntry* findAssetEntry(const EmbeddedAssetTable& table, std::string_view key);

// The plain bytes of the asset, decompressed into a new buffer on every call;
// nothing when the key is missing or its stored bytes are not valid Brotli.
std::optional<std::vector<std::uint8_t>> lookupAsset(const EmbeddedAssetTable& table, std::string_view key);

// Decodes one complete Brotli stream; nothing when it is not one.
std::optional<std::vector<std::uint8_t>> decodeBrotli(std::span<const std::uint8_t> stored);

// The global hashes followed by those listed for the page `key`, if any.
std::vector<CspHashEntry> cspHashesFor(const EmbeddedAssetTable& table, std::string_view key);

}  // namespace lumetra::assets
