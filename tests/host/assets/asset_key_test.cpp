/*
 * Checks assetKeyFromPath on a table of request paths: a leading slash is added, backslashes
 * become slashes, and empty or "." components and trailing slashes drop. ".." components, drive
 * letters and share prefixes stay as written.
 */
#include "host/assets/asset_key.h"

#include <gtest/gtest.h>

namespace lumetra::assets {
namespace {

// One request path and the key it must give.
struct KeyCase {
  const char* path;
  const char* key;
};

TEST(AssetKeyFromPath, NormalisesRequestPaths) {
  const KeyCase cases[] = {
      {"assets/index-X.js", "/assets/index-X.js"},
      {"/assets//index-X.js", "/assets/index-X.js"},
      {"assets\\index-X.js", "/assets/index-X.js"},
      {"./assets/./index-X.js", "/assets/index-X.js"},
      {"assets/../index.html", "/assets/../index.html"},
      {"..\\..", "/../.."},
      {"index.html", "/index.html"},
      {"a/", "/a"},
      {"", "/"},
      {"/", "/"},
      {"./", "/"},
      {"//x", "/x"},
      // Drive and share prefixes are kept as they are.
      {"C:\\dir\\file.js", "C:/dir/file.js"},
      {"c:/x", "c:/x"},
      {"C:file", "C:file"},
      {"C:", "C:"},
      {"\\\\server\\share\\x.js", "\\\\server\\share/x.js"},
      {"\\\\server\\share", "\\\\server\\share"},
      // Not prefixes: no share name, no letter before the colon.
      {"\\\\server", "/server"},
      {"1:x", "/1:x"},
      {"caf\xC3\xA9.txt", "/caf\xC3\xA9.txt"},
  };
  // The path is printed with each failure, since every case runs in this one test.
  for (const KeyCase& c : cases) {
    EXPECT_EQ(assetKeyFromPath(c.path), c.key) << "path: " << c.path;
  }
}

}  // namespace
}  // namespace lumetra::assets
