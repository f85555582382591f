/*
 * Tests how a file is opened for a caller. openFileForCaller checks the caller's window and origin
 * against the compiled permission set, then checks the path against what the fs service lets it
 * read, and only then opens the file. It returns a descriptor together with the path as given. The
 * fixture puts one book in a home folder and one outside it, so the same few paths produce each
 * outcome. outcome() turns a failed Result into its error text and a success into the file's text,
 * so one string comparison covers both. The size limit is tested separately through
 * openAcceptedFile.
 */
#include "host/services/fs/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/services/fs/read_limit.h"
#include "tests/host/services/services_fixture.h"

namespace lumetra::testing {
namespace {

using framework::BaseFolder;

class OpenFileTest : public ServicesTest {
 protected:
  // The base SetUp must run first, because root and platform are only ready after it. Registering
  // home as the platform's Home folder is what lets book.epub pass the path check while far.epub
  // is refused.
  void SetUp() override {
    ServicesTest::SetUp();
    home = root / "home";
    outside = root / "outside";
    writeText(home / "book.epub", "home book");
    writeText(outside / "far.epub", "far book");
    platform.setFolder(BaseFolder::Home, home.string());
  }

  // The default caller is the "main" window at the app's own origin, the one pair the cases
  // accept; callers differing in label or origin get the ACL refusal.
  framework::Result<services::fs::OpenedFile> open(const std::string& path,
                                                   framework::Caller caller = {"main", "app://localhost"}) {
    return services::fs::openFileForCaller(permissions, wire::kAppOrigin, *files, caller, path);
  }

  // The opened file's text, or the error text.
  std::string outcome(const std::string& path, framework::Caller caller = {"main", "app://localhost"}) {
    auto opened = open(path, caller);
    if (!opened) return opened.error();
    std::string text;
    char chunk[256];
    // Reads 256-byte chunks until read returns 0 at end of file or -1 on error; either way the
    // loop stops and keeps the text read so far.
    for (ssize_t n; (n = ::read(opened->file.get(), chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    return text;
  }

  permissions::PermissionSet permissions = permissions::compiledPermissionSet();
  std::filesystem::path home, outside;
};

TEST_F(OpenFileTest, RunsTheAdmissionAndAcceptanceStepsBeforeOpening) {
  const std::string notAllowed = "Command fs.readFile not allowed by ACL";
  const std::string book = (home / "book.epub").string();
  const std::string far = (outside / "far.epub").string();
  const std::string missing = (home / "gone.epub").string();
  struct Case {
    std::string path;
    framework::Caller caller;
    std::string outcome;
  };
  const Case cases[] = {
      {book, {"main", "app://localhost"}, "home book"},
      {"file://" + book, {"main", "app://localhost"}, "home book"},
      {book, {"other", "app://localhost"}, notAllowed},
      {book, {"main", "https://example.com"}, notAllowed},
      {book, {"main", "app://localhost:8080"}, notAllowed},
      {book, {"", ""}, notAllowed},
      {far, {"main", "app://localhost"}, "forbidden path: " + far},
      {(home / "x/../book.epub").string(),
       {"main", "app://localhost"},
       "invalid args `path` for command `fs.readFile`: cannot traverse directory, rewrite the path without the use "
       "of `../`"},
      {missing,
       {"main", "app://localhost"},
       "failed to open file at path: " + missing + " with error: No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.path, c.caller), c.outcome)
        << c.path << " from " << c.caller.windowLabel << " at " << c.caller.origin;
  }
}

// F_GETFL masked with O_ACCMODE gives the access mode. FD_CLOEXEC in F_GETFD means the descriptor
// is not inherited across exec.
TEST_F(OpenFileTest, OpensReadOnlyAndClosesOnExec) {
  auto opened = open((home / "book.epub").string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  int fd = opened->file.get();
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(opened->path, (home / "book.epub").string());
}

TEST_F(OpenFileTest, OpensTheFileThatWasChecked) {
  // A link outside the readable folders that points in is opened as its target.
  std::filesystem::create_symlink(home / "book.epub", outside / "link-in.epub");
  // This link lies inside home but points outside, and it is refused. The check therefore goes by
  // where a link leads, not by the folder its name sits in.
  std::filesystem::create_symlink(outside / "far.epub", home / "link-out.epub");
  auto opened = open((outside / "link-in.epub").string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  struct stat viaFd {
  }, target{};
  ASSERT_EQ(::fstat(opened->file.get(), &viaFd), 0);
  ASSERT_EQ(::stat((home / "book.epub").c_str(), &target), 0);
  // Equal inodes through the descriptor and through the target show the target was opened, while
  // the reported path stays the link's own name.
  EXPECT_EQ(viaFd.st_ino, target.st_ino);
  EXPECT_EQ(opened->path, (outside / "link-in.epub").string());
  EXPECT_EQ(outcome((home / "link-out.epub").string()), "forbidden path: " + (home / "link-out.epub").string());
}

TEST_F(OpenFileTest, PickedFilesCountAsForTheBytesRead) {
  const std::string far = (outside / "far.epub").string();
  // allowFile makes a file outside home readable, as a picked file is.
  files->allowFile(far);
  EXPECT_EQ(outcome(far), "far book");
}

TEST_F(OpenFileTest, TheDescriptorIsClosedWithItsOwner) {
  int fd = -1;
  {
    auto opened = open((home / "book.epub").string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Moving the FileDescriptor leaves -1 in the source, so only the new owner will close the
    // number.
    services::fs::FileDescriptor moved = std::move(opened->file);
    EXPECT_EQ(opened->file.get(), -1);
    fd = moved.get();
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  // Once the moved-to owner leaves scope, fcntl on the old number fails, which shows its
  // destructor closed it.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// The size at the open decides, before any byte is read: sparse files cost no disk.
TEST_F(OpenFileTest, AFileOverTheLimitIsRefusedAtTheOpen) {
  using services::fs::kMaxWholeFileRead;
  // Exactly kMaxWholeFileRead opens and one byte more is refused, so the limit is inclusive.
  for (std::size_t size : {kMaxWholeFileRead, kMaxWholeFileRead + 1}) {
    const std::string path = (home / ("sparse-" + std::to_string(size) + ".pdf")).string();
    writeText(path, "");
    std::filesystem::resize_file(path, size);
    // Called without any caller, so only the size check at the open is exercised here.
    auto opened = services::fs::openAcceptedFile({path, path});
    if (size == kMaxWholeFileRead) {
      EXPECT_TRUE(opened.ok()) << opened.error();
    } else {
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error(), "failed to read file as text at path: " + path +
                                    " with error: the file is larger than 1 GiB, the limit of a whole-file read");
    }
  }
}

}  // namespace
}  // namespace lumetra::testing
