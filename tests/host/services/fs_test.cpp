#include "tests/host/services/services_fixture.h"

namespace lumetra::testing {
namespace {

using framework::BaseFolder;
using nlohmann::json;

class FsTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    home = root / "home";
    documents = root / "elsewhere" / "Documents";  // moved out of home
    outside = root / "outside";
    writeText(home / "book.epub", "home book");
    writeText(home / "deep" / "a" / "b" / "c.pdf", "deep book");
    writeText(home / ".hidden" / "book.mobi", "hidden book");
    writeText(documents / "doc.pdf", "documents book");
    writeText(outside / "far.epub", "far book");
    writeText(outside / "other.epub", "other book");
    writeText(outside / "shelf" / "nested" / "n.epub", "shelf book");
    platform.setFolder(BaseFolder::Home, home.string());
    platform.setFolder(BaseFolder::Document, documents.string());
  }

  framework::Response read(const std::string& path, std::optional<int> baseDir = std::nullopt) {
    json args = {{"path", path}};
    if (baseDir) args["options"] = {{"baseDir", *baseDir}};
    return call("fs.readFile", args);
  }

  // The file's text, or the error text.
  std::string outcome(const std::string& path, std::optional<int> baseDir = std::nullopt) {
    framework::Response response = read(path, baseDir);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&response.value)) {
      return std::string(bytes->begin(), bytes->end());
    }
    return errorOf(response);
  }

  std::filesystem::path home, documents, outside;
};

std::string forbidden(const std::filesystem::path& path) { return "forbidden path: " + path.string(); }

TEST_F(FsTest, ReadsBooksBeneathTheKnownFoldersAndRefusesTheRest) {
  const std::string traversal =
      "invalid args `path` for command `fs.readFile`: cannot traverse directory, rewrite the path without the use "
      "of `../`";
  struct Case {
    std::string path;
    std::string outcome;
  };
  const Case cases[] = {
      {(home / "book.epub").string(), "home book"},
      {(home / "deep/a/b/c.pdf").string(), "deep book"},
      {(home / ".hidden/book.mobi").string(), "hidden book"},
      {(documents / "doc.pdf").string(), "documents book"},
      {(home / "deep//a/./b/c.pdf").string(), "deep book"},
      {(outside / "far.epub").string(), forbidden(outside / "far.epub")},
      {(root / "elsewhere" / "x.epub").string(), forbidden(root / "elsewhere" / "x.epub")},
      // A ".." is refused before any scope, even when it would stay inside home.
      {(home / "deep/../book.epub").string(), traversal},
      {(home / "deep\\..\\book.epub").string(), traversal},
      {"../book.epub", traversal},
      // URLs become paths first; their ".." are resolved, not refused.
      {"file://" + (home / "book.epub").string(), "home book"},
      {"app://localhost" + (home / "book.epub").string(), "home book"},
      {"file://" + (home / "deep/../book.epub").string(), "home book"},
      {"file://" + (home / "../outside/far.epub").string(), forbidden(outside / "far.epub")},
      {"http://example.com/x.epub", "URL is not a valid path"},
      {"mailto:reader@example.com", "URL is not a valid path"},
      {"file://server/share/b.epub", "forbidden path: //server/share/b.epub"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.path), c.outcome) << c.path;
}

TEST_F(FsTest, TheFolderItselfIsNotBeneathIt) {
  EXPECT_EQ(outcome(home.string()), forbidden(home));
  EXPECT_EQ(outcome(home.string() + "/"), forbidden(home.string() + "/"));
}

TEST_F(FsTest, SeparatorsAndLetterCaseDoNotChangeTheDecision) {
  // These spellings name no file here, so an accepted one fails at the open, not with "forbidden path: ".
  std::string upper = home.string() + "/BOOK.EPUB";
  std::string backslashed = home.string() + "\\deep\\a\\b\\c.pdf";
  EXPECT_EQ(outcome(upper).rfind("failed to open file at path: " + upper + " with error: ", 0), 0u);
  EXPECT_EQ(outcome(backslashed).rfind("failed to open file at path: " + backslashed + " with error: ", 0), 0u);
  std::string outsideUpper = outside.string() + "/FAR.EPUB";
  EXPECT_EQ(outcome(outsideUpper), forbidden(outsideUpper));
}

TEST_F(FsTest, SymbolicLinksAreJudgedByTheirTargets) {
  std::filesystem::create_symlink(outside / "far.epub", documents / "link-out.epub");
  std::filesystem::create_symlink(documents / "doc.pdf", outside / "link-in.pdf");
  std::filesystem::create_symlink(outside / "missing.epub", home / "dangling.epub");
  std::filesystem::create_symlink("../../elsewhere/Documents/doc.pdf", outside / "shelf" / "relative.pdf");
  EXPECT_EQ(outcome((documents / "link-out.epub").string()), forbidden(documents / "link-out.epub"));
  EXPECT_EQ(outcome((outside / "link-in.pdf").string()), "documents book");
  EXPECT_EQ(outcome((home / "dangling.epub").string()), forbidden(home / "dangling.epub"));
  EXPECT_EQ(outcome((outside / "shelf" / "relative.pdf").string()), "documents book");
  // Picked, the link's target is readable through the link too.
  files->allowFile((documents / "link-out.epub").string());
  EXPECT_EQ(outcome((documents / "link-out.epub").string()), "far book");
}

TEST_F(FsTest, AKnownFolderReachedThroughALinkMatchesInBothForms) {
  std::filesystem::create_symlink(documents, root / "docs-link");
  platform.setFolder(BaseFolder::Document, (root / "docs-link").string());
  EXPECT_EQ(outcome((root / "docs-link" / "doc.pdf").string()), "documents book");
  EXPECT_EQ(outcome((documents / "doc.pdf").string()), "documents book");
}

TEST_F(FsTest, PickedAndDroppedPathsAreReadableForTheRun) {
  std::string far = (outside / "far.epub").string();
  std::string other = (outside / "other.epub").string();
  files->allowFile(far);
  EXPECT_EQ(outcome(far), "far book");
  EXPECT_EQ(outcome(other), forbidden(other));  // exactly that file

  app->addDroppedPaths({(outside / "shelf").string()});
  EXPECT_EQ(outcome((outside / "shelf/nested/n.epub").string()), "shelf book");
  // The dropped folder itself is readable too, and reading a folder fails at the read.
  EXPECT_EQ(outcome((outside / "shelf").string()).rfind("failed to read file as text at path: ", 0), 0u);

  app->addDroppedPaths({other});
  EXPECT_EQ(outcome(other), "other book");
}

TEST_F(FsTest, APickedPathIsLiteral) {
  writeText(outside / "a*.epub", "star book");
  writeText(outside / "ab.epub", "plain book");
  files->allowFile((outside / "a*.epub").string());
  EXPECT_EQ(outcome((outside / "a*.epub").string()), "star book");
  EXPECT_EQ(outcome((outside / "ab.epub").string()), forbidden(outside / "ab.epub"));
  files->allowFile((outside / "[ab].epub").string());
  EXPECT_EQ(outcome((outside / "a.epub").string()), forbidden(outside / "a.epub"));
}

TEST_F(FsTest, APickedBookThatWasDeletedFailsAtTheOpen) {
  std::string far = (outside / "far.epub").string();
  files->allowFile(far);
  std::filesystem::remove(far);
  EXPECT_EQ(outcome(far), "failed to open file at path: " + far + " with error: No such file or directory");
}

TEST_F(FsTest, AFileThatCannotBeOpenedFailsWithTheSystemsReason) {
  // A parent that is a file: the open fails, also for root.
  std::string inside = (home / "book.epub" / "inner.epub").string();
  EXPECT_EQ(outcome(inside), "failed to open file at path: " + inside + " with error: Not a directory");
}

TEST_F(FsTest, KnownFoldersAreLookedUpForEveryRead) {
  std::string doc = (documents / "doc.pdf").string();
  EXPECT_EQ(outcome(doc), "documents book");
  platform.setFolder(BaseFolder::Document, (root / "nowhere").string());
  EXPECT_EQ(outcome(doc), forbidden(doc));
  platform.setFolder(BaseFolder::Audio, (root / "elsewhere").string());
  EXPECT_EQ(outcome(doc), "documents book");
}

TEST_F(FsTest, ABaseFolderResolvesARelativePath) {
  EXPECT_EQ(outcome("deep/a/b/c.pdf", 21), "deep book");
  EXPECT_EQ(outcome("doc.pdf", 6), "documents book");
  EXPECT_EQ(outcome((home / "book.epub").string(), 6), "home book");
  EXPECT_EQ(outcome("doc.pdf", 99), "unknown base directory: 99");
  EXPECT_EQ(outcome("x.pdf", 7), "cannot determine base directory 7");
}

TEST_F(FsTest, BadArguments) {
  EXPECT_EQ(errorOf(call("fs.readFile", json::object())),
            "invalid args `path` for command `fs.readFile`: missing required key");
  EXPECT_EQ(errorOf(call("fs.readFile", {{"path", 3}})),
            "invalid args `path` for command `fs.readFile`: expected a string");
  EXPECT_EQ(errorOf(call("fs.readFile", {{"path", "/x"}, {"options", 3}})),
            "invalid args `options` for command `fs.readFile`: expected an object");
  EXPECT_EQ(errorOf(call("fs.readFile", {{"path", "/x"}, {"options", {{"baseDir", "home"}}}})),
            "invalid args `baseDir` for command `fs.readFile`: expected an integer");
  EXPECT_EQ(outcome(std::string("/home/u\0/x", 10)), forbidden(std::string("/home/u\0/x", 10)));
}

TEST_F(FsTest, InvalidTextMatchesNothing) {
  std::string invalid = (home / "\xff.epub").string();
  writeText(invalid, "unnamed book");
  auto accepted = files->accept({invalid, std::nullopt}, {1});
  ASSERT_FALSE(accepted.ok());
  EXPECT_EQ(accepted.error(), "forbidden path: " + invalid);
}

// Windows path forms against Windows known folders, as strings: none of these exist here.
TEST_F(FsTest, WindowsFormsMatchAsText) {
  struct Case {
    const char* folder;
    const char* path;
    bool accepted;
  };
  const Case cases[] = {
      {"C:\\Users\\Me", "C:\\Users\\Me\\Books\\b.epub", true},
      {"C:\\Users\\Me", "c:/users/me/books/b.epub", true},
      {"C:\\Users\\Me", "C:\\Users\\Mel\\b.epub", false},
      {"C:\\Users\\Me", "D:\\Books\\b.epub", false},
      {"\\\\?\\C:\\Users\\Me", "C:\\Users\\Me\\b.epub", true},
      {"\\\\server\\share\\Me", "\\\\server\\share\\Me\\b.epub", true},
      {"\\\\server\\share\\Me", "//SERVER/share/me/b.epub", true},
      {"\\\\server\\share\\Me", "\\\\other\\share\\Me\\b.epub", false},
  };
  for (const Case& c : cases) {
    platform.setFolder(BaseFolder::Home, c.folder);
    std::string result = outcome(c.path);
    EXPECT_EQ(result.rfind("forbidden path: ", 0) != 0, c.accepted) << c.folder << " / " << c.path << ": " << result;
  }
}

}  // namespace
}  // namespace lumetra::testing
