// How a store file is replaced: the system calls of a save, a save seen through
// a hard link, and a save that fails part-way; how a damaged file is kept. This
// executable links with --wrap for the calls below, so the store's writer
// reaches them through the recorder; calls from shared libraries are not seen.

#include "host/services/store/store_file.h"
#include "host/services/store/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string name;  // "open", "write", "fsync", "close", "rename"
  std::string path;  // the file it acts on; for rename, the source
  std::string target = {};
  int flags = 0;
  std::size_t bytes = 0;
};

// Records the calls on files under `folder` while set.
struct Recorder {
  std::filesystem::path folder;
  std::vector<Call> calls;
  std::map<int, std::string> open;  // descriptor → path
};
Recorder* g_recorder = nullptr;

bool recorded(const char* path) {
  return g_recorder && path && std::string(path).starts_with(g_recorder->folder.string());
}

std::string pathOf(int fd) {
  if (!g_recorder) return {};
  auto it = g_recorder->open.find(fd);
  return it == g_recorder->open.end() ? std::string() : it->second;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  int fd = __real_open(path, flags, mode);
  if (fd >= 0 && recorded(path)) {
    g_recorder->open[fd] = path;
    g_recorder->calls.push_back({"open", path, {}, flags});
  }
  return fd;
}

ssize_t __wrap_write(int fd, const void* data, size_t size) {
  ssize_t n = __real_write(fd, data, size);
  if (std::string path = pathOf(fd); !path.empty() && n > 0) {
    g_recorder->calls.push_back({"write", path, {}, 0, static_cast<std::size_t>(n)});
  }
  return n;
}

int __wrap_fsync(int fd) {
  if (std::string path = pathOf(fd); !path.empty()) g_recorder->calls.push_back({"fsync", path});
  return __real_fsync(fd);
}

// A data flush counts as the flush.
int __wrap_fdatasync(int fd) {
  if (std::string path = pathOf(fd); !path.empty()) g_recorder->calls.push_back({"fsync", path});
  return __real_fdatasync(fd);
}

int __wrap_close(int fd) {
  if (std::string path = pathOf(fd); !path.empty()) {
    g_recorder->calls.push_back({"close", path});
    g_recorder->open.erase(fd);
  }
  return __real_close(fd);
}

int __wrap_rename(const char* from, const char* to) {
  if (recorded(from) || recorded(to)) g_recorder->calls.push_back({"rename", from, to});
  return __real_rename(from, to);
}

// Set: a rename that keeps a damaged copy fails with this errno.
int g_renameat2Failure = 0;

int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if (g_renameat2Failure != 0) {
    errno = g_renameat2Failure;
    return -1;
  }
  return __real_renameat2(fromFolder, from, toFolder, to, flags);
}
}

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using services::store::keepDamagedCopy;
using services::store::writeStoreFile;

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumetra-store-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = fs::canonical(pattern);
    store = root / "data" / "app-store.json";
  }
  void TearDown() override {
    g_recorder = nullptr;
    g_renameat2Failure = 0;
    fs::remove_all(root);
  }

  // A store of about `size` bytes of text.
  static json storeOf(std::size_t size, char fill) { return json{{"text", std::string(size, fill)}}; }

  fs::path root, store;
};

// The save's text reaches the disk under another name in the same folder, and
// only then takes the store's name, which the folder's flush makes last.
TEST_F(StoreFileTest, WritesATemporaryInTheSameFolderFlushesItThenRenamesItOverTheStore) {
  ASSERT_EQ(writeStoreFile(store, storeOf(10, 'a')), std::nullopt);
  const json next = storeOf(200000, 'b');
  const std::string text = next.dump(2);
  Recorder recorder;
  recorder.folder = root;
  g_recorder = &recorder;
  ASSERT_EQ(writeStoreFile(store, next), std::nullopt);
  g_recorder = nullptr;
  EXPECT_EQ(readText(store), text);

  const std::vector<Call>& calls = recorder.calls;
  std::string seen;
  for (const Call& call : calls)
    seen += call.name + " " + call.path + (call.target.empty() ? "" : " → " + call.target) + "\n";
  auto find = [&](auto predicate) { return std::find_if(calls.begin(), calls.end(), predicate) - calls.begin(); };
  const auto end = static_cast<std::ptrdiff_t>(calls.size());

  // Nothing opens the store itself for writing.
  EXPECT_EQ(find([&](const Call& c) { return c.name == "open" && c.path == store.string(); }), end) << seen;
  const auto opened = find([&](const Call& c) { return c.name == "open" && (c.flags & O_CREAT); });
  ASSERT_LT(opened, end) << seen;
  const fs::path temporary = calls[opened].path;
  EXPECT_EQ(temporary.parent_path(), store.parent_path()) << seen;
  EXPECT_NE(temporary, store);
  EXPECT_TRUE(calls[opened].flags & O_EXCL) << "an existing file is never reused";

  std::size_t written = 0;
  std::ptrdiff_t lastWrite = -1, flushed = -1, renamed = -1, folderFlushed = -1;
  for (std::ptrdiff_t i = 0; i < end; ++i) {
    const Call& call = calls[i];
    if (call.name == "write" && call.path == temporary) written += call.bytes, lastWrite = i;
    if (call.name == "fsync" && call.path == temporary && flushed < 0) flushed = i;
    if (call.name == "rename" && call.path == temporary && call.target == store) renamed = i;
    if (call.name == "fsync" && call.path == store.parent_path() && renamed >= 0) folderFlushed = i;
  }
  EXPECT_EQ(written, text.size()) << seen;
  ASSERT_GE(flushed, 0) << "the temporary file is flushed\n" << seen;
  ASSERT_GE(renamed, 0) << "the temporary file is renamed over the store\n" << seen;
  EXPECT_LT(lastWrite, flushed) << seen;
  EXPECT_LT(flushed, renamed) << seen;
  EXPECT_GT(folderFlushed, renamed) << "the folder is flushed after the rename\n" << seen;
}

// A new file takes the name; whoever holds the old one keeps the old text.
TEST_F(StoreFileTest, ASaveReplacesTheFileInsteadOfRewritingIt) {
  ASSERT_EQ(writeStoreFile(store, json{{"theme", "light"}}), std::nullopt);
  const std::string before = readText(store);
  const fs::path link = root / "held.json";
  fs::create_hard_link(store, link);
  struct stat old {};
  ASSERT_EQ(::stat(store.c_str(), &old), 0);

  ASSERT_EQ(writeStoreFile(store, json{{"theme", "dark"}}), std::nullopt);
  struct stat now {};
  ASSERT_EQ(::stat(store.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(readText(link), before);
  EXPECT_EQ(readText(store), "{\n  \"theme\": \"dark\"\n}");
  EXPECT_EQ(fs::hard_link_count(link), 1u);
}

// A child process that may write files of at most 4 KiB saves 64 KiB: the
// write fails after its first 4 KiB, and the store keeps its old text.
TEST_F(StoreFileTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporary) {
  ASSERT_EQ(writeStoreFile(store, json{{"theme", "light"}}), std::nullopt);
  const std::string before = readText(store);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::optional<framework::Error> failure = writeStoreFile(store, storeOf(65536, 'x'));
    std::string text = failure ? failure->text : "saved";
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string seen;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) seen.append(chunk, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;

  EXPECT_EQ(seen, "File too large");
  const std::string after = readText(store);
  EXPECT_TRUE(after == before) << "the store holds " << after.size() << " bytes: " << after.substr(0, 40);
  EXPECT_EQ(std::distance(fs::directory_iterator(store.parent_path()), {}), 1) << "no temporary file is left";
}

// 2026-12-16 07:15:00 UTC and the seconds after it.
constexpr std::time_t kMorning = 1797405300;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(StoreFileTest, DamagedCopiesAreNamedByTheSecondAndOnlyTheNewestThreeStay) {
  writeText(root / "data" / "app-store.json.damaged-notes.txt", "not one of ours");
  const std::pair<std::time_t, const char*> saves[] = {{kMorning, "first"},
                                                       {kMorning, "second"},
                                                       {kMorning + 1, "third"},
                                                       {kMorning + 1, "fourth"},
                                                       {kMorning + 2, "fifth"}};
  std::vector<std::string> copies;
  for (auto [when, text] : saves) {
    writeText(store, text);
    auto copy = keepDamagedCopy(store, when);
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(readText(*copy), text);
    copies.push_back(copy->filename().string());
  }
  EXPECT_EQ(copies, (std::vector<std::string>{
                        "app-store.json.damaged-20261216T071500", "app-store.json.damaged-20261216T071500-2",
                        "app-store.json.damaged-20261216T071501", "app-store.json.damaged-20261216T071501-2",
                        "app-store.json.damaged-20261216T071502"}));
  EXPECT_EQ(
      namesIn(store.parent_path()),
      (std::vector<std::string>{"app-store.json.damaged-20261216T071501", "app-store.json.damaged-20261216T071501-2",
                                "app-store.json.damaged-20261216T071502", "app-store.json.damaged-notes.txt"}));
}

// When the damaged file cannot be moved aside, it stays as it is: no save replaces it.
TEST_F(StoreFileTest, AFileThatCouldNotBeMovedAsideIsNeverWrittenOver) {
  writeText(store, "{\"theme\": \"dark\", \"n\": NaN}");
  std::vector<std::string> warnings;
  services::store::Store opened("app-store.json", store, [&](const std::string& line) { warnings.push_back(line); });
  g_renameat2Failure = EPERM;
  opened.reload();
  g_renameat2Failure = 0;
  EXPECT_EQ(opened.length(), 0u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(store.string()), std::string::npos) << warnings[0];
  opened.set("theme", "light");
  auto failure = opened.save();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->text, "failed to save store " + store.string() + " with error the store file " + store.string() +
                               " is not JSON and could not be moved aside (Operation not permitted), so it is not "
                               "written over");
  EXPECT_EQ(readText(store), "{\"theme\": \"dark\", \"n\": NaN}");
  EXPECT_EQ(namesIn(store.parent_path()), std::vector<std::string>{"app-store.json"});
}

}  // namespace
}  // namespace lumetra::testing
