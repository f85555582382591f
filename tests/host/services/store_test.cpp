/*
 * Tests the store commands end to end through the application: loading a named store file, reading
 * and changing keys and single members, and saving by command, by timer and at exit. It also
 * covers files that are damaged, too deep, too large or not regular files. Requests go through the
 * fixture's call(), so argument errors arrive in the bridge's own wording.
 * StoreWithoutAutoSaveTest pushes the automatic save an hour out, so only store.save and the exit
 * write the file. Calling build() again stands in for a new run over the same folder.
 */
#include "tests/host/services/services_fixture.h"

#include "host/services/store/store_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace lumetra::testing {
namespace {

using nlohmann::json;
// kStore addresses the store by its path. withStore adds that same path to other arguments, so
// every command reaches one store.
const json kStore = {{"path", "app-store.json"}};

json withStore(json args) {
  args["path"] = "app-store.json";
  return args;
}

// Waits up to 5 s for the file to hold `text`.
bool eventuallyHolds(const std::filesystem::path& file, const std::string& text) {
  // 250 polls 20 ms apart make the 5 s. Polling is needed because the automatic save lands from
  // another thread at no fixed moment.
  for (int i = 0; i < 250; ++i) {
    if (readText(file) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

using StoreTest = ServicesTest;

// An hour-long delay keeps the timer from firing during a test.
class StoreWithoutAutoSaveTest : public ServicesTest {
  std::chrono::milliseconds autoSaveDelay() const override { return std::chrono::hours(1); }
};

// store.load replies with the store's name. store.get replies with a pair of value and whether the
// key exists, so a missing key reads as [null, false]. The saved text is indented by two spaces,
// with positions before theme.
TEST_F(StoreTest, AMissingFileGivesAnEmptyStoreAndTheSaveCreatesTheFolder) {
  EXPECT_EQ(value("store.load", kStore), "app-store.json");
  EXPECT_EQ(value("store.length", kStore), 0);
  EXPECT_EQ(value("store.get", withStore({{"key", "theme"}})), json::array({nullptr, false}));
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.set", withStore({{"key", "positions"}, {"value", {{"/b.epub", 0}}}}));
  value("store.save", kStore);
  EXPECT_EQ(readText(storeFile()), "{\n  \"positions\": {\n    \"/b.epub\": 0\n  },\n  \"theme\": \"dark\"\n}");
  // The write leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeFile().parent_path()), {}), 1);
}

// A stored null or zero reads back with true, which tells it apart from a missing key.
// store.delete reports whether a key was removed, so the second delete gives false.
TEST_F(StoreTest, GetTellsWhetherTheKeyExists) {
  value("store.load", kStore);
  value("store.set", withStore({{"key", "last"}, {"value", nullptr}}));
  value("store.set", withStore({{"key", "zero"}, {"value", 0}}));
  EXPECT_EQ(value("store.get", withStore({{"key", "last"}})), json::array({nullptr, true}));
  EXPECT_EQ(value("store.get", withStore({{"key", "zero"}})), json::array({0, true}));
  EXPECT_EQ(value("store.has", withStore({{"key", "zero"}})), true);
  EXPECT_EQ(value("store.delete", withStore({{"key", "zero"}})), true);
  EXPECT_EQ(value("store.delete", withStore({{"key", "zero"}})), false);
  EXPECT_EQ(value("store.has", withStore({{"key", "zero"}})), false);
}

// A second load of an already loaded store keeps the copy in memory and ignores the file written
// in between.
TEST_F(StoreTest, TheFileIsReadOnceAtTheFirstOpening) {
  writeText(storeFile(), R"({"theme": "dark"})");
  value("store.load", kStore);
  writeText(storeFile(), R"({"theme": "light"})");
  EXPECT_EQ(value("store.load", kStore), "app-store.json");
  EXPECT_EQ(value("store.get", withStore({{"key", "theme"}})), json::array({"dark", true}));
  // Only a reload reads it again.
  value("store.reload", kStore);
  EXPECT_EQ(value("store.get", withStore({{"key", "theme"}})), json::array({"light", true}));
}

// nested(3) gives "[[[1]]]": inner wrapped in levels brackets on each side.
std::string nested(int levels, const std::string& inner = "1") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// The copies "<store>.damaged-..." beside the store file.
std::vector<std::filesystem::path> damagedCopies(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-")) {
      copies.push_back(entry.path());
    }
  }
  // Sorting by name keeps the order independent of how the folder lists its entries.
  std::sort(copies.begin(), copies.end());
  return copies;
}

TEST_F(StoreTest, ADamagedFileIsKeptAsideByteForByteAndTheStoreStartsEmpty) {
  // big is kMaxStoreBytes of x plus 9 bytes of wrapping, so it is 9 bytes over the limit.
  const std::string big = "{\"k\": \"" + std::string(services::store::kMaxStoreBytes, 'x') + "\"}";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", "{not json"},
      {"truncated", "{\"theme\": \"dark\", \"positions\": {\"/a.epub\": \"epubcfi(/6/4"},
      {"empty", ""},
      {"an array", "[1, 2]"},
      {"a text", "\"text\""},
      {"NaN", "{\"theme\": \"dark\", \"n\": NaN}"},
      {"Infinity", "{\"theme\": \"dark\", \"n\": Infinity}"},
      {"not UTF-8", "{\"theme\": \"dark\", \"title\": \"caf\xe9\"}"},
      {"65 levels", "{\"a\": " + nested(64) + "}"},
      {"100,000 levels", "{\"a\": " + nested(100000) + "}"},
      {"over 64 MiB", big},
  };
  // For each case the app is rebuilt with a warning collector and the store is loaded. The store
  // starts empty, exactly one copy holds the original bytes, and the original name is gone. A
  // single one-line warning names the copy, and a later save writes a fresh file. The "65 levels"
  // case is the object plus 64 arrays, one level past what loads.
  for (const auto& [what, content] : cases) {
    std::error_code ignored;
    // Removing the whole data folder between cases leaves damagedCopies only this case's copy.
    std::filesystem::remove_all(storeFile().parent_path(), ignored);
    writeText(storeFile(), content);
    std::vector<std::string> warnings;
    build(std::make_unique<services::store::StoreService>(
        services::store::kAutoSaveDelay, [&warnings](const std::string& line) { warnings.push_back(line); }));
    value("store.load", kStore);
    EXPECT_EQ(value("store.length", kStore), 0) << what;
    auto copies = damagedCopies(storeFile());
    ASSERT_EQ(copies.size(), 1u) << what;
    EXPECT_TRUE(readText(copies[0]) == content) << what;
    EXPECT_FALSE(std::filesystem::exists(storeFile())) << what;
    ASSERT_EQ(warnings.size(), 1u) << what;
    EXPECT_NE(warnings[0].find(copies[0].string()), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find('\n'), std::string::npos) << warnings[0];
    value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
    value("store.save", kStore);
    EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}") << what;
  }
}

// A folder in the store's place is moved aside with its contents intact. A FIFO is also moved
// aside and stays a FIFO.
TEST_F(StoreTest, AFolderOrPipeInTheFilesPlaceIsMovedAsideWhole) {
  std::filesystem::create_directories(storeFile() / "inside");
  writeText(storeFile() / "inside" / "note.txt", "kept");
  value("store.load", kStore);
  auto copies = damagedCopies(storeFile());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readText(copies[0] / "inside" / "note.txt"), "kept");

  std::filesystem::remove_all(storeFile().parent_path());
  std::filesystem::create_directories(storeFile().parent_path());
  ASSERT_EQ(::mkfifo(storeFile().c_str(), 0600), 0);  // opening it must not wait for a writer
  // Rebuilt because a loaded store is not read again by a second load.
  build(std::make_unique<services::store::StoreService>());
  value("store.load", kStore);
  copies = damagedCopies(storeFile());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_fifo(copies[0]));
}

TEST_F(StoreTest, FilesWithinTheLimitsAreReadAndNeverMoved) {
  // The object plus 63 arrays is 64 levels, the deepest that loads. The brackets and escaped quote
  // inside the string are text, not nesting.
  const std::string deepest = "{\"a\": " + nested(63, "\"[{\\\"]]]\"") + "}";  // brackets in a text do not count
  // The 7 bytes of {"k": " and the 2 of "} bring this to exactly kMaxStoreBytes, the largest size
  // that loads.
  const std::string largest = "{\"k\": \"" + std::string(services::store::kMaxStoreBytes - 9, 'x') + "\"}";
  for (const std::string& content : {deepest, largest, std::string("{}")}) {
    writeText(storeFile(), content);
    build(std::make_unique<services::store::StoreService>());
    value("store.load", kStore);
    // Every content but "{}" holds one key, so the length is 1 or 0, and no case leaves a damaged
    // copy.
    EXPECT_EQ(value("store.length", kStore), content == "{}" ? 0 : 1);
    EXPECT_TRUE(damagedCopies(storeFile()).empty());
  }
}

TEST_F(StoreTest, MembersThePageNeverWroteAreKept) {
  writeText(storeFile(), R"({"custom": {"x": [1, 2]}, "theme": "light"})");
  value("store.load", kStore);
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.save", kStore);
  // Compared as parsed JSON, so only the members count, not the layout.
  EXPECT_EQ(json::parse(readText(storeFile())), json::parse(R"({"custom": {"x": [1, 2]}, "theme": "dark"})"));
}

// get_store gives the name of a loaded store and null for one never loaded. store.clear and
// store.reset both leave no keys.
TEST_F(StoreTest, TheOtherGrantedOperations) {
  value("store.load", kStore);
  EXPECT_EQ(value("store.get_store", kStore), "app-store.json");
  EXPECT_EQ(value("store.get_store", {{"path", "other.json"}}), nullptr);
  value("store.set", withStore({{"key", "a"}, {"value", 1}}));
  value("store.set", withStore({{"key", "b"}, {"value", {true}}}));
  EXPECT_EQ(value("store.keys", kStore), json::parse(R"(["a", "b"])"));
  EXPECT_EQ(value("store.values", kStore), json::parse(R"([1, [true]])"));
  EXPECT_EQ(value("store.entries", kStore), json::parse(R"([["a", 1], ["b", [true]]])"));
  EXPECT_EQ(value("store.length", kStore), 2);
  value("store.clear", kStore);
  EXPECT_EQ(value("store.length", kStore), 0);
  value("store.set", withStore({{"key", "a"}, {"value", 1}}));
  value("store.reset", kStore);
  EXPECT_EQ(value("store.keys", kStore), json::array());
}

TEST_F(StoreTest, OneMemberOfAKeysObjectIsReadAndWrittenAlone) {
  value("store.load", kStore);
  value("store.set", withStore({{"key", "positions"}, {"value", {{"/a.pdf", 3}, {"/b.pdf", 0}}}}));
  // member reaches one member of the object stored under key; an absent member reads as [null,
  // false].
  EXPECT_EQ(value("store.get", withStore({{"key", "positions"}, {"member", "/b.pdf"}})), json::array({0, true}));
  EXPECT_EQ(value("store.get", withStore({{"key", "positions"}, {"member", "/c.pdf"}})), json::array({nullptr, false}));
  value("store.set", withStore({{"key", "positions"}, {"member", "/c.pdf"}, {"value", "epubcfi(/6/2)"}}));
  EXPECT_EQ(value("store.get", withStore({{"key", "positions"}})),
            json::array({{{"/a.pdf", 3}, {"/b.pdf", 0}, {"/c.pdf", "epubcfi(/6/2)"}}, true}));
  // A key that holds no object reads as holding no member, and a member write gives it one.
  value("store.set", withStore({{"key", "odd"}, {"value", {1, 2}}}));
  // The member "0" is not taken as an index into the array.
  EXPECT_EQ(value("store.get", withStore({{"key", "odd"}, {"member", "0"}})), json::array({nullptr, false}));
  // Writing a member to a key that holds no object replaces the whole value with a one-member
  // object.
  value("store.set", withStore({{"key", "odd"}, {"member", "x"}, {"value", 1}}));
  EXPECT_EQ(value("store.get", withStore({{"key", "odd"}})), json::array({{{"x", 1}}, true}));
  EXPECT_EQ(errorOf(call("store.get", withStore({{"key", "odd"}, {"member", 1}}))),
            "invalid args `member` for command `store.get`: expected a string");
}

TEST_F(StoreWithoutAutoSaveTest, AValueNestedPastTheLimitIsRefusedAndChangesNothing) {
  value("store.load", kStore);
  // A value set directly may be 63 levels deep. A member value may be only 62, since its key's
  // object adds a level.
  value("store.set", withStore({{"key", "a"}, {"value", json::parse(nested(63))}}));
  value("store.set", withStore({{"key", "m"}, {"member", "x"}, {"value", json::parse(nested(62))}}));
  EXPECT_EQ(errorOf(call("store.set", withStore({{"key", "a"}, {"value", json::parse(nested(64))}}))),
            "invalid args `value` for command `store.set`: nested deeper than 63 levels, the limit of a stored value");
  EXPECT_EQ(errorOf(call("store.set", withStore({{"key", "m"}, {"member", "x"}, {"value", json::parse(nested(63))}}))),
            "invalid args `value` for command `store.set`: nested deeper than 62 levels, the limit of a stored value");
  // The refused sets changed nothing: a keeps its 63-level value, and the keys are still a and m.
  EXPECT_EQ(value("store.get", withStore({{"key", "a"}})), json::array({json::parse(nested(63)), true}));
  EXPECT_EQ(value("store.keys", kStore), json::parse(R"(["a", "m"])"));
  // What was stored reads back in the next run.
  value("store.save", kStore);
  // Rebuilding and loading shows the 62-level member survives a round trip through the file.
  build(std::make_unique<services::store::StoreService>());
  value("store.load", kStore);
  EXPECT_EQ(value("store.get", withStore({{"key", "m"}})), json::array({{{"x", json::parse(nested(62))}}, true}));
}

TEST_F(StoreWithoutAutoSaveTest, AStoreThatWouldPassTheSizeLimitIsNotSaved) {
  value("store.load", kStore);
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.save", kStore);
  value("store.set", withStore({{"key", "big"}, {"value", std::string(services::store::kMaxStoreBytes, 'x')}}));
  // The value is kMaxStoreBytes long before any JSON around it, so the serialized store exceeds
  // the limit. The save is refused, and the file keeps the text of the earlier save.
  EXPECT_EQ(errorOf(call("store.save", kStore)), "failed to save store " + storeFile().string() +
                                                     " with error the store would be larger than 64 MiB, the limit "
                                                     "of a store file");
  EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}");
}

TEST_F(StoreTest, RefusesNamesThatAreNotPlainFileNamesAndStoresNeverLoaded) {
  // Every name with a slash, a backslash, a dot, a dot-dot or no characters at all is refused, and
  // nothing is created outside the data folder.
  for (const char* name : {"../evil.json", "..", ".", "", "a/b.json", "a\\b.json", "/etc/passwd", "..\\x"}) {
    EXPECT_EQ(errorOf(call("store.load", {{"path", name}})),
              std::string("store path must be a plain file name: \"") + name + "\"")
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "evil.json"));
  // A store that was never loaded cannot be read or saved.
  EXPECT_EQ(errorOf(call("store.get", {{"path", "never.json"}, {"key", "k"}})), "store not loaded: never.json");
  EXPECT_EQ(errorOf(call("store.save", {{"path", "never.json"}})), "store not loaded: never.json");
}

TEST_F(StoreTest, BadArgumentsGetTheBridgesArgumentError) {
  value("store.load", kStore);
  // The error names the argument and the command, and says whether the argument was missing or of
  // the wrong type.
  EXPECT_EQ(errorOf(call("store.get", {{"key", "k"}})),
            "invalid args `path` for command `store.get`: missing required key");
  EXPECT_EQ(errorOf(call("store.get", {{"path", 1}, {"key", "k"}})),
            "invalid args `path` for command `store.get`: expected a string");
  EXPECT_EQ(errorOf(call("store.get", kStore)), "invalid args `key` for command `store.get`: missing required key");
  EXPECT_EQ(errorOf(call("store.set", withStore({{"key", "k"}}))),
            "invalid args `value` for command `store.set`: missing required key");
}

// There is no store.save here: the default-delay timer writes after the set and again after the
// delete.
TEST_F(StoreTest, SavesByItselfAfterTheLastChange) {
  value("store.load", kStore);
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  EXPECT_TRUE(eventuallyHolds(storeFile(), "{\n  \"theme\": \"dark\"\n}"));
  value("store.delete", withStore({{"key", "theme"}}));
  EXPECT_TRUE(eventuallyHolds(storeFile(), "{}"));
}

TEST_F(StoreTest, OpeningAStoreRemovesTheTemporaryFilesOfInterruptedSaves) {
  // A process id that runs no process (above the kernel's pid_max), and this test's own parent, which runs.
  const std::string dead = ".app-store.json.tmp-999999999-0";
  // Temporary names follow .<store>.tmp-<pid>-<n>. Loading removes this store's temporaries whose
  // pid runs no process and keeps the one whose pid is alive; another store's temporaries are left
  // alone.
  const std::string alive = ".app-store.json.tmp-" + std::to_string(::getppid()) + "-3";
  writeText(storeFile().parent_path() / dead, "{\"torn");
  writeText(storeFile().parent_path() / alive, "{\"writing");
  writeText(storeFile().parent_path() / ".other.json.tmp-999999999-0", "{}");
  writeText(storeFile(), R"({"theme": "dark"})");
  value("store.load", kStore);
  EXPECT_FALSE(std::filesystem::exists(storeFile().parent_path() / dead));
  EXPECT_TRUE(std::filesystem::exists(storeFile().parent_path() / alive));
  EXPECT_TRUE(std::filesystem::exists(storeFile().parent_path() / ".other.json.tmp-999999999-0"));
  EXPECT_EQ(value("store.get", withStore({{"key", "theme"}})), json::array({"dark", true}));
}

// Saves cancel a pending automatic save while its thread waits on it; under the
// sanitizers this once read freed memory.
TEST_F(StoreTest, SavesRacingTheAutomaticSaveLeaveTheLastValue) {
  // Odd iterations save by command while the timer from the preceding set is pending. The last
  // value, 199, must still reach the file.
  value("store.load", kStore);
  for (int i = 0; i < 200; ++i) {
    value("store.set", withStore({{"key", "n"}, {"value", i}}));
    if (i % 2) value("store.save", kStore);
  }
  EXPECT_TRUE(eventuallyHolds(storeFile(), "{\n  \"n\": 199\n}"));
}

TEST_F(StoreWithoutAutoSaveTest, TheExitSavesEveryLoadedStore) {
  value("store.load", kStore);
  value("store.load", {{"path", "other.json"}});
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.set", {{"path", "other.json"}, {"key", "n"}, {"value", 1}});
  // No file yet shows that nothing was saved before the exit.
  EXPECT_FALSE(std::filesystem::exists(storeFile()));
  app->exit();
  EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}");
  EXPECT_EQ(readText(storeFile("other.json")), "{\n  \"n\": 1\n}");
}

TEST_F(StoreWithoutAutoSaveTest, AFileThatCannotBeWrittenFailsTheSaveButNotTheExit) {
  // A folder where the file is expected, made after the store was read: nothing can replace it, also for root.
  value("store.load", kStore);
  value("store.load", {{"path", "other.json"}});
  std::filesystem::create_directories(storeFile() / "kept");
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.set", {{"path", "other.json"}, {"key", "n"}, {"value", 1}});
  // The folder at the store's path makes the save fail with the system's "Is a directory" text.
  std::string error = errorOf(call("store.save", kStore));
  EXPECT_EQ(error, "failed to save store " + storeFile().string() + " with error Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(storeFile() / "kept"));
  // The value stays in memory, and the other store is still saved at exit.
  EXPECT_EQ(value("store.get", withStore({{"key", "theme"}})), json::array({"dark", true}));
  // The exit does not stop at the failing store, and other.json is still written.
  app->exit();
  EXPECT_TRUE(std::filesystem::is_directory(storeFile() / "kept"));
  EXPECT_EQ(readText(storeFile("other.json")), "{\n  \"n\": 1\n}");
  // Once the folder is gone, the next save writes the kept value.
  std::filesystem::remove_all(storeFile());
  // The value kept in memory is written once nothing blocks the name.
  value("store.save", kStore);
  EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}");
}

TEST_F(StoreWithoutAutoSaveTest, AFolderThatCannotBeCreatedFailsTheSave) {
  // A regular file where the application's data folder should be makes creating that folder fail.
  writeText(root / "data" / "com.lumetra.ebook.reader", "a file in the folder's place");
  value("store.load", kStore);
  std::string error = errorOf(call("store.save", kStore));
  // Only the message's prefix is compared; the system error text after it is not checked.
  EXPECT_EQ(error.rfind("failed to save store " + storeFile().string() + " with error ", 0), 0u) << error;
  app->exit();  // nothing thrown, nothing shown
}

}  // namespace
}  // namespace lumetra::testing
