/*
 * Checks the embedded asset table against the page build and the generator: entry keys and order,
 * decoded bytes, script hashes for the content security policy, exact-key lookup, Brotli decoding
 * and the slot index over the keys. The fixture table is used beside the real one where a known
 * page script is needed.
 */
#include "host/assets/asset_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/assets/asset_index.h"
#include "host/assets/embedded.h"
#include "tests/host/assets/test_tables.h"
#include "tools/embed-assets/generator.h"
#include "tools/embed-assets/sha256.h"

namespace lumetra::assets {
namespace {

// The real table holds every file of the page build, each decoding to the
// file's own bytes, in the generator's order.
TEST(EmbeddedAssetTable, HoldsThePageBuild) {
  EmbeddedAssetTable table = embeddedAssetTable();
  // collectAssets gives the plain files in the generator's order, so entries are compared by index
  // and each lookup must decode to that file's bytes.
  std::vector<embed::PlainAsset> files = embed::collectAssets(LUMETRA_DIST_DIR);
  ASSERT_EQ(table.entries.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(table.entries[i].key, files[i].key);
    EXPECT_EQ(lookupAsset(table, files[i].key), files[i].bytes) << files[i].key;
  }
  EXPECT_NE(findAssetEntry(table, "/index.html"), nullptr);
  EXPECT_NE(findAssetEntry(table, "/icon.png"), nullptr);
}

// One script hash per script, page script first, each over the plain file.
TEST(EmbeddedAssetTable, HashesEveryScript) {
  // Both tables must follow one rule, so the expected list is rebuilt from each table's own
  // entries.
  for (EmbeddedAssetTable table : {embeddedAssetTable(), fixtureAssetTable()}) {
    std::vector<std::string> expected;
    for (const AssetEntry& entry : table.entries) {
      // Only .js and .mjs keys count as scripts, taken in entry order.
      if (entry.key.ends_with(".js") || entry.key.ends_with(".mjs")) {
        expected.push_back(embed::cspHashSource(*lookupAsset(table, entry.key)));
      }
    }
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(table.globalCspHashes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(table.globalCspHashes[i].kind, CspHashKind::Script);
      EXPECT_EQ(table.globalCspHashes[i].source, expected[i]);
      EXPECT_EQ(table.globalCspHashes[i].source.size(), 53u);  // "'sha256-" + 44 + "'"
      // A 32-byte SHA-256 digest base64-encodes to 44 characters ending in one '=' pad, so every
      // source closes with =' .
      EXPECT_TRUE(table.globalCspHashes[i].source.ends_with("='"));
    }
    // With no page-only hashes, the page gets exactly the global list.
    EXPECT_TRUE(table.pageCspHashes.empty());
    EXPECT_EQ(cspHashesFor(table, "/index.html").size(), expected.size());
  }
  EmbeddedAssetTable fixture = fixtureAssetTable();
  // In the fixture, /assets/index-Fx01.js is the page script and must come first.
  EXPECT_EQ(cspHashesFor(fixture, "/index.html")[0].source,
            embed::cspHashSource(*lookupAsset(fixture, "/assets/index-Fx01.js")));
}

TEST(LookupAsset, FindsOnlyTheExactKey) {
  EmbeddedAssetTable table = fixtureAssetTable();
  for (const AssetEntry& entry : table.entries) {
    EXPECT_EQ(findAssetEntry(table, entry.key), &entry);
    std::string key(entry.key);
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-cased, lengthened, cut at either end or given a trailing slash: no near spelling may
    // find the entry, so lookup is byte-exact and case-sensitive.
    for (const std::string& other : {upper, key + "x", key.substr(0, key.size() - 1), key.substr(1), key + "/"}) {
      EXPECT_EQ(findAssetEntry(table, other), nullptr) << other;
      EXPECT_FALSE(lookupAsset(table, other)) << other;
    }
  }
  EXPECT_FALSE(lookupAsset(table, ""));
  EXPECT_FALSE(lookupAsset(EmbeddedAssetTable{}, "/index.html"));
}

TEST(LookupAsset, GivesANewBufferEveryCall) {
  EmbeddedAssetTable table = embeddedAssetTable();
  auto first = lookupAsset(table, "/index.html");
  auto second = lookupAsset(table, "/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Different data pointers show that each call decodes into its own buffer.
  EXPECT_NE(first->data(), second->data());
}

TEST(DecodeBrotli, RefusesWhatIsNotOneCompleteStream) {
  std::vector<std::uint8_t> stored = embed::compressAsset(test::bytes("hello, hello, hello"));
  EXPECT_EQ(decodeBrotli(stored), test::bytes("hello, hello, hello"));

  // Dropping the last byte or appending a zero byte must both fail, since only one complete stream
  // with nothing after it is accepted.
  std::vector<std::uint8_t> truncated(stored.begin(), stored.end() - 1);
  std::vector<std::uint8_t> trailing = stored;
  trailing.push_back(0);
  EXPECT_FALSE(decodeBrotli(truncated));
  EXPECT_FALSE(decodeBrotli(trailing));
  EXPECT_FALSE(decodeBrotli(test::bytes("not brotli at all")));
  EXPECT_FALSE(decodeBrotli({}));
  // An empty file compresses to a stream that decodes to nothing.
  EXPECT_EQ(decodeBrotli(embed::compressAsset({})), std::vector<std::uint8_t>{});
}

TEST(DecodeBrotli, GrowsBeyondTheStoredSize) {
  // 3 << 20 is 3,145,728 bytes of values 0 to 35 repeating every 251 bytes; stored below a tenth
  // of that, it makes the decoder grow its output past the stored size.
  std::vector<std::uint8_t> plain(3 << 20);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i % 251 / 7);
  std::vector<std::uint8_t> stored = embed::compressAsset(plain);
  ASSERT_LT(stored.size() * 10, plain.size());
  EXPECT_EQ(decodeBrotli(stored), plain);
}

TEST(AssetIndex, PlacesEveryKeyOnce) {
  for (std::size_t count : {1u, 2u, 5u, 64u, 2000u}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("/assets/file-" + std::to_string(i));
    std::vector<std::string_view> keys(names.begin(), names.end());
    AssetIndexData data = buildAssetIndex(keys);
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < count; ++i) {
      // Going through a key's slot must give back the key's position in the input list.
      EXPECT_EQ(data.slots[assetSlot(data.view(), keys[i])], i);
      seen.insert(data.slots[assetSlot(data.view(), keys[i])]);
    }
    EXPECT_EQ(seen.size(), count);
  }
  EXPECT_TRUE(buildAssetIndex({}).slots.empty());
  // A repeated key cannot be placed, so building throws.
  EXPECT_THROW(buildAssetIndex({"/a", "/b", "/a"}), std::invalid_argument);
}

}  // namespace
}  // namespace lumetra::assets
