/*
 * Tests fs.readFile end to end. The fixture lays out a home, a Documents folder outside home and
 * an outside folder, and registers the first two as known folders. A request is refused for a NUL
 * byte or, in a plain path, a ".." segment; a URL is turned into a path first. The path is then
 * judged against the known folders and the files allowed for this run, with links judged by their
 * targets. Next it is opened so that the opened file is the checked one, and it is read only if it
 * is a regular file of at most 1 GiB. Known folders are looked up again for every read.
 */
#include "tests/host/services/services_fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "host/services/fs/open_file.h"

namespace lumetra::testing {
namespace {

using framework::BaseFolder;
using nlohmann::json;

class FsTest : public ServicesTest {
 protected:
  // Documents lies outside home, so reads there pass only because it is registered, and outside
  // lies under neither known folder.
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

  // Adds options.baseDir only when one is given, so most reads send the path alone.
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

// For a plain path the text shows the path as sent. For a URL it shows the decoded and resolved
// path, as in the "../outside/far.epub" case below.
std::string forbidden(const std::filesystem::path& path) { return "forbidden path: " + path.string(); }

TEST_F(FsTest, ReadsBooksBeneathTheKnownFoldersAndRefusesTheRest) {
  const std::string traversal =
      "invalid args `path` for command `fs.readFile`: cannot traverse directory, rewrite the path without the use "
      "of `../`";
  struct Case {
    std::string path;
    std::string outcome;
  };
  // Empty and "." segments are not traversal, so "deep//a/./b" passes. The parent of Documents is
  // not inside it, so elsewhere/x.epub is refused.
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
      {"../book.epub", traversal},
      // URLs become paths first; their ".." are resolved, not refused.
      {"file://" + (home / "book.epub").string(), "home book"},
      {"app://localhost" + (home / "book.epub").string(), "home book"},
      {"file://" + (home / "deep/../book.epub").string(), "home book"},
      {"file://" + (home / "../outside/far.epub").string(), forbidden(outside / "far.epub")},
      {"http://example.com/x.epub", "URL is not a valid path"},
      {"mailto:reader@example.com", "URL is not a valid path"},
      // No network paths here; a URL is decoded before its dot segments are resolved.
      {"file://server/share/b.epub", "URL is not a valid path"},
      {"file://" + (home / "missing%2f..%2f..%2foutside%2ffar.epub").string(), forbidden(outside / "far.epub")},
      {"file://" + (home / "deep%2F%2e%2e%2Fbook.epub").string(), "home book"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.path), c.outcome) << c.path;
}

TEST_F(FsTest, TheFolderItselfIsNotBeneathIt) {
  // Only paths strictly below a known folder pass: the folder itself is refused, with or without a
  // trailing slash.
  EXPECT_EQ(outcome(home.string()), forbidden(home));
  EXPECT_EQ(outcome(home.string() + "/"), forbidden(home.string() + "/"));
}

TEST_F(FsTest, PathsAreByteExact) {
  // "\\" is part of a name, and letter case tells files apart.
  writeText(home / "a\\b.epub", "backslash book");
  writeText(home / "a" / "b.epub", "folder book");
  writeText(outside / "Book.epub", "upper book");
  writeText(outside / "book.epub", "lower book");
  EXPECT_EQ(outcome((home / "a\\b.epub").string()), "backslash book");
  EXPECT_EQ(outcome((home / "a/b.epub").string()), "folder book");
  // On Linux "\\" is an ordinary byte, so this is a single name inside home rather than traversal;
  // it passes the scope check and fails only at the open.
  EXPECT_EQ(outcome((home / "deep\\..\\book.epub").string()).rfind("failed to open file at path: ", 0), 0u);

  // An allowed file matches byte for byte, so allowing Book.epub admits neither book.epub nor
  // BOOK.EPUB.
  files->allowFile((outside / "Book.epub").string());
  EXPECT_EQ(outcome((outside / "Book.epub").string()), "upper book");
  EXPECT_EQ(outcome((outside / "book.epub").string()), forbidden(outside / "book.epub"));
  EXPECT_EQ(outcome((outside / "BOOK.EPUB").string()), forbidden(outside / "BOOK.EPUB"));

  // A home of "bob" does not open "BOB".
  writeText(root / "bob" / "x.epub", "bob book");
  writeText(root / "BOB" / "x.epub", "other user's book");
  // With home switched to bob, neither the upper-case folder nor a backslashed name inside root is
  // treated as home.
  platform.setFolder(BaseFolder::Home, (root / "bob").string());
  EXPECT_EQ(outcome((root / "bob/x.epub").string()), "bob book");
  EXPECT_EQ(outcome((root / "BOB/x.epub").string()), forbidden(root / "BOB/x.epub"));
  EXPECT_EQ(outcome((root / "bob\\x.epub").string()), forbidden(root / "bob\\x.epub"));
}

// link-out points outside, so it is refused. link-in points into Documents, so it is read. The
// dangling link has no target under a known folder. The relative link resolves from outside/shelf,
// going up two folders to root, then to elsewhere/Documents/doc.pdf.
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

// Documents is registered through a link, and a file inside it is accepted both through the link
// and by its real path.
TEST_F(FsTest, AKnownFolderReachedThroughALinkMatchesInBothForms) {
  std::filesystem::create_symlink(documents, root / "docs-link");
  platform.setFolder(BaseFolder::Document, (root / "docs-link").string());
  EXPECT_EQ(outcome((root / "docs-link" / "doc.pdf").string()), "documents book");
  EXPECT_EQ(outcome((documents / "doc.pdf").string()), "documents book");
}

// allowFile admits exactly one file. A dropped folder admits everything beneath it and also the
// folder itself, and a dropped file admits that file.
TEST_F(FsTest, PickedAndDroppedPathsAreReadableForTheRun) {
  std::string far = (outside / "far.epub").string();
  std::string other = (outside / "other.epub").string();
  files->allowFile(far);
  EXPECT_EQ(outcome(far), "far book");
  EXPECT_EQ(outcome(other), forbidden(other));  // exactly that file

  app->addDroppedPaths({(outside / "shelf").string()});
  EXPECT_EQ(outcome((outside / "shelf/nested/n.epub").string()), "shelf book");
  // The dropped folder itself is accepted too, and a folder fails at the open.
  EXPECT_EQ(outcome((outside / "shelf").string()), "failed to open file at path: " + (outside / "shelf").string() +
                                                       " with error: not a regular file (a folder)");

  app->addDroppedPaths({other});
  EXPECT_EQ(outcome(other), "other book");
}

// A picked path has no pattern meaning: "a*.epub" does not admit "ab.epub", and "[ab].epub" does
// not admit "a.epub".
TEST_F(FsTest, APickedPathIsLiteral) {
  writeText(outside / "a*.epub", "star book");
  writeText(outside / "ab.epub", "plain book");
  files->allowFile((outside / "a*.epub").string());
  EXPECT_EQ(outcome((outside / "a*.epub").string()), "star book");
  EXPECT_EQ(outcome((outside / "ab.epub").string()), forbidden(outside / "ab.epub"));
  files->allowFile((outside / "[ab].epub").string());
  EXPECT_EQ(outcome((outside / "a.epub").string()), forbidden(outside / "a.epub"));
}

// The allowance outlives the file, so the failure comes from the open with the system's own text.
TEST_F(FsTest, APickedBookThatWasDeletedFailsAtTheOpen) {
  std::string far = (outside / "far.epub").string();
  files->allowFile(far);
  std::filesystem::remove(far);
  EXPECT_EQ(outcome(far), "failed to open file at path: " + far + " with error: No such file or directory");
}

TEST_F(FsTest, AFileThatCannotBeOpenedFailsWithTheSystemsReason) {
  // A parent that is a file: the open fails, also for root.
  std::string inside = (home / "book.epub" / "inner.epub").string();
  // The system reports ENOTDIR because book.epub is a file, and its message is passed on
  // unchanged.
  EXPECT_EQ(outcome(inside), "failed to open file at path: " + inside + " with error: Not a directory");
}

// Moving Documents elsewhere revokes the file at once. Registering elsewhere as the Audio folder
// admits it again, because any known folder counts.
TEST_F(FsTest, KnownFoldersAreLookedUpForEveryRead) {
  std::string doc = (documents / "doc.pdf").string();
  EXPECT_EQ(outcome(doc), "documents book");
  platform.setFolder(BaseFolder::Document, (root / "nowhere").string());
  EXPECT_EQ(outcome(doc), forbidden(doc));
  platform.setFolder(BaseFolder::Audio, (root / "elsewhere").string());
  EXPECT_EQ(outcome(doc), "documents book");
}

TEST_F(FsTest, ABaseFolderResolvesARelativePath) {
  // In these cases 21 resolves a relative path against home and 6 against Documents, and an
  // absolute path ignores the base. 99 is not a base number at all, while 7 is one for which no
  // folder can be determined here.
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
  // The explicit length keeps the NUL inside the string. A NUL in a plain path, after a file name
  // or decoded from %00 in a URL gives the same refusal.
  const std::string nul = "invalid args `path` for command `fs.readFile`: a path cannot hold a NUL byte";
  EXPECT_EQ(outcome(std::string("/home/u\0/x", 10)), nul);
  EXPECT_EQ(outcome((home / "book.epub").string() + std::string("\0.pdf", 5)), nul);
  EXPECT_EQ(outcome("file://" + (home / "book.epub%00.pdf").string()), nul);
}

TEST_F(FsTest, InvalidTextMatchesNothing) {
  // Byte 0xFF is not valid UTF-8; a name holding it is refused even inside home.
  std::string invalid = (home / "\xff.epub").string();
  writeText(invalid, "unnamed book");
  auto accepted = files->accept({invalid, std::nullopt}, {1});
  ASSERT_FALSE(accepted.ok());
  EXPECT_EQ(accepted.error(), "forbidden path: " + invalid);
}

// What is not a regular file fails at once, without blocking or reading it.
TEST_F(FsTest, OnlyRegularFilesAreRead) {
  auto openFailure = [](const std::filesystem::path& path, const std::string& reason) {
    return "failed to open file at path: " + path.string() + " with error: " + reason;
  };
  std::filesystem::path fifo = home / "pipe.epub";
  // A FIFO with mode 0600, which would have no writer if it were opened.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::path socket = home / "socket.epub";
  // bind creates the socket file at the path, and the listener is closed at the end of the test.
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << socket;
  // /dev/null lies outside the known folders, so it is allowed first; its failure then comes from
  // its type, not its place.
  files->allowFile("/dev/null");
  // Sparse: one byte past the limit costs no disk.
  std::filesystem::path large = home / "large.pdf";
  writeText(large, "");
  // 2^30 + 1 = 1073741825 bytes, one byte over 1 GiB, so the whole-file read is refused. The empty
  // limit.pdf reads as empty text.
  std::filesystem::resize_file(large, (std::uintmax_t{1} << 30) + 1);
  std::filesystem::path limit = home / "limit.pdf";
  writeText(limit, "");
  struct Case {
    std::filesystem::path path;
    std::string outcome;
  };
  const Case cases[] = {
      {home / "book.epub", "home book"},
      {fifo, openFailure(fifo, "not a regular file (a FIFO)")},
      {socket, openFailure(socket, "not a regular file (a socket)")},
      {"/dev/null", openFailure("/dev/null", "not a regular file (a device)")},
      {home / "deep", openFailure(home / "deep", "not a regular file (a folder)")},
      {large, "failed to read file as text at path: " + large.string() +
                  " with error: the file is larger than 1 GiB, the limit of a whole-file read"},
      {limit, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.path.string()), c.outcome) << c.path;
  ::close(listener);
}

// The check and the open see the same file: a folder swapped for a link in between fails the open.
TEST_F(FsTest, ALinkThatAppearsAfterTheCheckIsNotFollowed) {
  writeText(home / "shelf" / "book.epub", "home book");
  writeText(outside / "shelf" / "book.epub", "outside book");
  std::string path = (home / "shelf" / "book.epub").string();
  // After the path is accepted, shelf is moved away and a link to outside/shelf takes its place.
  // openAcceptedFile must fail rather than return "outside book".
  auto accepted = files->accept({path, std::nullopt}, {1});
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  std::filesystem::rename(home / "shelf", home / "shelf-moved");
  std::filesystem::create_symlink(outside / "shelf", home / "shelf");
  auto opened = services::fs::openAcceptedFile(*accepted);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "failed to open file at path: " + path +
                                " with error: a symbolic link appeared in the path after it was checked");
}

// The open of kernels without openat2 refuses links in the same way.
TEST_F(FsTest, TheComponentWalkFollowsNoLink) {
  // One link to a folder and one to a file, both set inside home.
  std::filesystem::create_symlink(outside, home / "out");
  std::filesystem::create_symlink(outside / "far.epub", home / "far.epub");
  struct Case {
    std::filesystem::path path;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {home / "book.epub", 0},    {home / "deep/a/b/c.pdf", 0},      {home / "out/far.epub", ELOOP},
      {home / "far.epub", ELOOP}, {home / "missing/x.epub", ENOENT},
  };
  for (const Case& c : cases) {
    // errno is cleared so that the value read belongs to this call. A link anywhere in the path
    // gives ELOOP and a missing folder gives ENOENT, and each opened descriptor is closed.
    errno = 0;
    int fd = services::fs::openByComponentWalk(c.path.string());
    EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << c.path;
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace
}  // namespace lumetra::testing
