#include "host/assets/asset_table.h"

#include <brotli/decode.h>

#include <memory>

#include "host/assets/asset_index.h"

namespace lumetra::assets {

const AssetEntry* findAssetEntry(const EmbeddedAssetTable& table, std::string_view key) {
  const AssetIndex& index = table.index;
  if (index.slots.empty() || index.bucketSeeds.empty()) return nullptr;
  std::uint32_t entry = index.slots[assetSlot(index, key)];
  if (entry == kEmptySlot || entry >= table.entries.size()) return nullptr;
  const AssetEntry& candidate = table.entries[entry];
  return candidate.key == key ? &candidate : nullptr;
}

std::optional<std::vector<std::uint8_t>> decodeBrotli(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.resize(stored.size() < 64 ? 64 : stored.size());
  const std::uint8_t* in = stored.data();
  std::size_t availableIn = stored.size();
  std::size_t written = 0;
  for (;;) {
    std::uint8_t* next = out.data() + written;
    std::size_t availableOut = out.size() - written;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &availableIn, &in, &availableOut, &next, nullptr);
    written = static_cast<std::size_t>(next - out.data());
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean it was not one stream.
      if (availableIn != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // Corrupt data, or the input ended before the stream did.
    return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> lookupAsset(const EmbeddedAssetTable& table,
                                                     std::string_view key) {
  const AssetEntry* entry = findAssetEntry(table, key);
  if (entry == nullptr) return std::nullopt;
  return decodeBrotli(entry->stored);
}

std::vector<CspHashEntry> cspHashesFor(const EmbeddedAssetTable& table, std::string_view key) {
  std::vector<CspHashEntry> hashes(table.globalCspHashes.begin(), table.globalCspHashes.end());
  for (const PageCspHashes& page : table.pageCspHashes) {
    if (page.key == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace lumetra::assets
