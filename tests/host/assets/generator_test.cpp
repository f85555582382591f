/*
 * Tests the asset embedding generator's helpers: SHA-256 digests printed as base64 and as CSP hash
 * sources, base64 padding, the folder walk that turns files into asset keys, and decoding of the
 * PNG window icon. The walk is checked twice, once directly on the fixture folder and once against
 * the generated fixture table, so both must list the keys in the same order. Failure cases build
 * throwaway inputs: a per-process temporary folder, and PNG files written in memory by libpng's
 * simplified API with a chosen size and pixel format.
 */
#include "tools/embed-assets/generator.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "tests/host/assets/test_tables.h"
#include "tools/embed-assets/png_rgba.h"
#include "tools/embed-assets/sha256.h"

namespace lumetra::embed {
namespace {

namespace fs = std::filesystem;
using assets::test::bytes;

TEST(Sha256, MatchesKnownDigests) {
  struct Case {
    std::string input;
    const char* base64;
  };
  const Case cases[] = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      // 56 bytes: the length no longer fits in the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
  };
  for (const Case& c : cases) {
    // On failure the input's size is printed instead of the input itself, because one case is a
    // million bytes long.
    EXPECT_EQ(base64(sha256(bytes(c.input))), c.base64) << c.input.size() << " bytes";
  }
  // cspHashSource wraps the same base64 digest as the "abc" row in single quotes behind a
  // "sha256-" prefix, the form a script-src source takes.
  EXPECT_EQ(cspHashSource(bytes("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(Base64, PadsTheLastGroup) {
  EXPECT_EQ(base64(bytes("")), "");
  EXPECT_EQ(base64(bytes("f")), "Zg==");
  EXPECT_EQ(base64(bytes("fo")), "Zm8=");
  EXPECT_EQ(base64(bytes("foo")), "Zm9v");
  // Bytes 0xFB 0xFF split into the 6-bit groups 62, 63 and a padded 60, so this row checks that
  // "+" and "/" are used for the two top values; two bytes give three characters and one "=".
  EXPECT_EQ(base64(bytes("\xFB\xFF")), "+/8=");
}

// Files before subfolders, names in case-insensitive order, keys rooted.
TEST(CollectAssets, WalksTheFolderInTableOrder) {
  std::vector<std::string> keys;
  // Only the keys are compared, and the vector comparison makes their order part of the check.
  for (const PlainAsset& asset : collectAssets(LUMETRA_FIXTURE_DIST)) keys.push_back(asset.key);
  const std::vector<std::string> expected = {"/caf\xC3\xA9.txt",
                                             "/data.json",
                                             "/frag.txt",
                                             "/index.html",
                                             "/logo.svg",
                                             "/page.html",
                                             "/readme.txt.html",
                                             "/assets/index-Fx01.js",
                                             "/assets/index-Fx02.css",
                                             "/assets/pdf.worker-Fx03.mjs",
                                             "/docs/index.html"};
  EXPECT_EQ(keys, expected);

  // The generated fixture table is that same walk, compressed.
  assets::EmbeddedAssetTable table = assets::fixtureAssetTable();
  ASSERT_EQ(table.entries.size(), expected.size());
  // The table must keep the walk's order entry by entry, not just hold the same set of keys.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.entries[i].key, expected[i]);
}

class TempFolder {
 public:
  // The process id in the name keeps parallel test processes apart; any folder left by an earlier
  // run with the same id is removed before it is created again.
  TempFolder() : m_path(fs::temp_directory_path() / ("embed-assets-test-" + std::to_string(::getpid()))) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  // The destructor also runs when a test ends early through FAIL or an assertion, so the folder is
  // removed either way.
  ~TempFolder() { fs::remove_all(m_path); }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

TEST(CollectAssets, FailsClearlyWithoutIndexHtml) {
  TempFolder folder;
  // The folder holds an HTML file but no index.html, so the walk must reject it for that reason
  // and not for being empty.
  std::ofstream(folder.path() / "other.html") << "<p>x</p>";
  try {
    collectAssets(folder.path());
    // FAIL returns from the test and is reached only when collectAssets did not throw.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("index.html is missing"), std::string::npos) << e.what();
  }
  // A folder that does not exist must also throw runtime_error.
  EXPECT_THROW(collectAssets(folder.path() / "absent"), std::runtime_error);
}

// Writes a PNG in two passes: the first call, with a null buffer, only reports the file size in
// `size`; the second writes into a buffer of that size and updates `size` to the bytes actually
// used, which the resize keeps.
std::vector<std::uint8_t> writePng(int width, int height, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // PNG_IMAGE_SIZE counts bytes for the width, height and format, so a linear (16-bit) format gets
  // two bytes per channel; every byte is 0x80.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image), 0x80);
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<std::uint8_t> file(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
  file.resize(size);
  return file;
}

TEST(DecodeIconRgba, AcceptsOnly256SquareRgba) {
  std::vector<std::uint8_t> good = writePng(256, 256, PNG_FORMAT_RGBA);
  // A valid 256x256 RGBA file must decode to exactly 256 × 256 × 4 = 262144 bytes, all still 0x80.
  EXPECT_EQ(decodeIconRgba(good), std::vector<std::uint8_t>(256 * 256 * 4, 0x80));

  struct Bad {
    std::vector<std::uint8_t> file;
    const char* reason;
  };
  // The first half of a valid file keeps the signature and header but ends before the image data
  // does.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  // The reason strings are matched as substrings of the error text, which names the size found,
  // the colour type, the bit depth, or a general decode failure.
  const Bad cases[] = {
      {writePng(16, 16, PNG_FORMAT_RGBA), "found 16x16"},
      {writePng(256, 256, PNG_FORMAT_RGB), "colour type 2"},
      {writePng(256, 256, PNG_FORMAT_LINEAR_RGB_ALPHA), "depth 16"},
      {bytes("GIF89a not a png"), "cannot decode the icon"},
      {truncated, "cannot decode the icon"},
  };
  for (const Bad& c : cases) {
    try {
      decodeIconRgba(c.file);
      // ADD_FAILURE, unlike FAIL, does not return, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace lumetra::embed
