// Asset serving throughput against raw Brotli decoding of the same stored
// bytes. Prints one line:
//   assets: serve <MB/s>, raw brotli <MB/s>, ratio <serve / raw>

#include <brotli/decode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/assets/asset_table.h"
#include "host/assets/embedded.h"
#include "host/assets/serve.h"
#include "host/framework/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumetra::assets::AssetEntry;

constexpr double kSecondsPerSide = 1.0;

// Runs `pass` (which returns the plain bytes it produced) until the time is
// up; megabytes of plain output per second.
template <typename Pass>
double throughput(Pass pass) {
  std::size_t bytes = pass();  // warm-up
  bytes = 0;
  auto start = Clock::now();
  double elapsed = 0;
  do {
    bytes += pass();
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < kSecondsPerSide);
  return static_cast<double>(bytes) / elapsed / 1e6;
}

}  // namespace

int main() {
  lumetra::assets::EmbeddedAssetTable table = lumetra::assets::embeddedAssetTable();
  std::vector<std::string> urls;
  std::vector<std::size_t> plainSizes;
  for (const AssetEntry& entry : table.entries) {
    auto plain = lumetra::assets::lookupAsset(table, entry.key);
    if (!plain) {
      std::fprintf(stderr, "bench_assets: %.*s does not decode\n", static_cast<int>(entry.key.size()),
                   entry.key.data());
      return 1;
    }
    urls.push_back(std::string(lumetra::wire::kAppOrigin) + std::string(entry.key));
    plainSizes.push_back(plain->size());
  }

  double serve = throughput([&] {
    std::size_t total = 0;
    for (const std::string& url : urls) {
      total += lumetra::assets::serveAssetRequest(table, url).body.size();
    }
    return total;
  });

  std::vector<std::vector<std::uint8_t>> buffers;
  for (std::size_t size : plainSizes) buffers.emplace_back(size);
  double raw = throughput([&] {
    std::size_t total = 0;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      std::size_t size = buffers[i].size();
      const auto& stored = table.entries[i].stored;
      if (BrotliDecoderDecompress(stored.size(), stored.data(), &size, buffers[i].data()) !=
          BROTLI_DECODER_RESULT_SUCCESS) {
        std::fprintf(stderr, "bench_assets: raw decoding failed\n");
        std::exit(1);
      }
      total += size;
    }
    return total;
  });

  std::printf("assets: serve %.1f MB/s, raw brotli %.1f MB/s, ratio %.2f\n", serve, raw, serve / raw);
  return 0;
}
