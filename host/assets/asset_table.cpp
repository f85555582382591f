#include "host/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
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

  // The decoder keeps the output in its own window; each chunk it hands over
  // is appended, so the buffer is never zero-filled and grows only as needed.
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  const std::uint8_t* in = stored.data();
  std::size_t availableIn = stored.size();
  for (;;) {
    std::size_t availableOut = 0;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &availableIn, &in, &availableOut, nullptr, nullptr);
    std::size_t chunkSize = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state.get(), &chunkSize);
    if (chunkSize > out.capacity() - out.size()) {
      out.reserve(std::max(out.capacity() * 4, out.size() + chunkSize));
    }
    out.insert(out.end(), chunk, chunk + chunkSize);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean it was not one stream.
      if (availableIn != 0) return std::nullopt;
      return out;
    }
    // Corrupt data, or the input ended before the stream did.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> lookupAsset(const EmbeddedAssetTable& table, std::string_view key) {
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
