/*
 * Builds and queries a hash-and-displace perfect hash. Keys are split into buckets by their seed-0
 * hash. Each bucket, largest first, gets the smallest seed from 1 up that sends all of its keys to
 * free, distinct slots. A lookup repeats the same steps: it finds the bucket, reads that bucket's
 * seed and hashes to the slot. Builder and lookup agree only because both use assetKeyHash and a
 * bucket count equal to bucketSeeds.size().
 */
#include "host/assets/asset_index.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace lumetra::assets {

namespace {

// MurmurHash3's 64-bit finalizer; it spreads the FNV result's bits over the whole word.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Seed 0 is kept for choosing buckets; placement seeds start at 1, so the two hashes differ.
std::size_t bucketOf(std::string_view key, std::size_t bucketCount) { return assetKeyHash(key, 0) % bucketCount; }

// A bucket of a few distinct keys finds a seed within a handful of tries.
constexpr std::uint32_t kMaxSeed = 1u << 24;

}  // namespace

std::uint64_t assetKeyHash(std::string_view key, std::uint32_t seed) {
  // FNV-1a 64 with the seed folded into its offset basis; seed 0 leaves the standard basis.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (std::uint64_t{seed} * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mix(h);
}

std::size_t assetSlot(const AssetIndex& index, std::string_view key) {
  std::uint32_t seed = index.bucketSeeds[bucketOf(key, index.bucketSeeds.size())];
  return assetKeyHash(key, seed) % index.slots.size();
}

AssetIndexData buildAssetIndex(const std::vector<std::string_view>& keys) {
  AssetIndexData data;
  if (keys.empty()) return data;
  // The sorted copy serves only the duplicate check; entry numbers keep the original order of
  // keys.
  std::vector<std::string_view> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  // Two equal keys would always hash to the same slot, so no seed could ever place them.
  if (auto dup = std::adjacent_find(sorted.begin(), sorted.end()); dup != sorted.end()) {
    throw std::invalid_argument("duplicate asset key: " + std::string(*dup));
  }

  // Example: 5 keys give 3 buckets and 5 + 1 + 1 = 7 slots.
  std::size_t bucketCount = (keys.size() + 1) / 2;
  std::size_t slotCount = keys.size() + keys.size() / 4 + 1;
  std::vector<std::vector<std::uint32_t>> buckets(bucketCount);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    buckets[bucketOf(keys[i], bucketCount)].push_back(i);
  }

  // Largest buckets first: they are the hardest to place.
  std::vector<std::size_t> order(bucketCount);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  data.bucketSeeds.assign(bucketCount, 0);
  data.slots.assign(slotCount, kEmptySlot);
  std::vector<std::size_t> placed;
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    // An empty bucket keeps seed 0; an absent key that lands there is rejected by findAssetEntry's
    // key comparison.
    if (members.empty()) continue;
    bool done = false;
    for (std::uint32_t seed = 1; seed <= kMaxSeed && !done; ++seed) {
      placed.clear();
      bool clash = false;
      for (std::uint32_t entry : members) {
        std::size_t slot = assetKeyHash(keys[entry], seed) % slotCount;
        // A clash is a slot taken by an earlier bucket or by an earlier key of this same bucket.
        if (data.slots[slot] != kEmptySlot || std::find(placed.begin(), placed.end(), slot) != placed.end()) {
          clash = true;
          break;
        }
        placed.push_back(slot);
      }
      if (clash) continue;
      // placed[i] belongs to members[i] because the slots were pushed in member order.
      for (std::size_t i = 0; i < members.size(); ++i) data.slots[placed[i]] = members[i];
      data.bucketSeeds[b] = seed;
      done = true;
    }
    if (!done) throw std::runtime_error("cannot build the asset index: no seed places every key");
  }
  return data;
}

}  // namespace lumetra::assets
