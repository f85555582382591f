// Where the executable finds its web-process extension: from its own place,
// installed or in the build tree, and nowhere else.
#include "host/platform/gtk/extension_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumetra::platform::gtk::kWebExtensionFile;
using lumetra::platform::gtk::webExtensionsFolderOf;

// The installed layout, relative to the root, which plays the install prefix; from bin/app it is
// reached by going up one folder from bin.
const std::string kInstalled = "lib/lumetra-e-book-reader/web-extensions";

class ExtensionFolder : public testing::Test {
 protected:
  // Each test gets its own folder: mkdtemp replaces the XXXXXX in place, so the pattern then holds
  // the created path, and TearDown removes it all.
  void SetUp() override {
    char pattern[] = "/tmp/lumetra-extension-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  // Creates any missing parent folders, then a one-byte file.
  void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  fs::path root;
};

TEST_F(ExtensionFolder, FindsTheFolderThatHoldsTheExtensionBesideTheExecutable) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the root; the executable is bin/app
    std::optional<std::string> expected;
  };
  const std::string file = kWebExtensionFile;
  // When both layouts hold the file, the installed one wins. A folder counts only if it holds
  // kWebExtensionFile itself: another .so or a .keep file is not enough.
  const std::vector<Case> cases = {
      {"installed", {kInstalled + "/" + file}, kInstalled},
      {"build tree", {"bin/web-extensions/" + file}, "bin/web-extensions"},
      {"both: the installed one", {kInstalled + "/" + file, "bin/web-extensions/" + file}, kInstalled},
      {"an empty folder is not the extension", {kInstalled + "/other.so", "bin/web-extensions/.keep"}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The tree is rebuilt for each case, so files from an earlier case cannot decide a later one.
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    for (const std::string& relative : c.files) touch(root / relative);
    // bin/app is never created; the lookup works from the executable's path alone.
    const std::optional<std::string> found = webExtensionsFolderOf((root / "bin/app").string());
    if (c.expected) {
      EXPECT_EQ(found, (root / *c.expected).string()) << c.name;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.name;
    }
  }
}

// The current folder is set to one that holds both layouts. Neither an executable elsewhere nor a
// bare name finds them, and the current folder is restored afterwards.
TEST_F(ExtensionFolder, IgnoresTheCurrentFolder) {
  touch(root / "cwd/web-extensions" / kWebExtensionFile);
  touch(root / "cwd" / kInstalled / kWebExtensionFile);
  fs::create_directories(root / "elsewhere/bin");
  const fs::path before = fs::current_path();
  fs::current_path(root / "cwd");
  EXPECT_EQ(webExtensionsFolderOf((root / "elsewhere/bin/app").string()), std::nullopt);
  EXPECT_EQ(webExtensionsFolderOf("app"), std::nullopt);  // a bare name is not a place
  fs::current_path(before);
}

}  // namespace
