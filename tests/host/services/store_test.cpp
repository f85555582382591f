#include "tests/host/services/services_fixture.h"

#include <thread>

namespace lumetra::testing {
namespace {

using nlohmann::json;
const json kStore = {{"path", "app-store.json"}};

json withStore(json args) {
  args["path"] = "app-store.json";
  return args;
}

// Waits up to 5 s for the file to hold `text`.
bool eventuallyHolds(const std::filesystem::path& file, const std::string& text) {
  for (int i = 0; i < 250; ++i) {
    if (readText(file) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

using StoreTest = ServicesTest;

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

TEST_F(StoreTest, AFileWithoutAJsonObjectReadsAsEmptyAndIsReplacedByTheNextSave) {
  for (const char* content : {"{not json", "[1, 2]", "\"text\"", "", "{\"a\": \xff}"}) {
    writeText(storeFile(), content);
    build(std::make_unique<services::store::StoreService>());
    value("store.load", kStore);
    EXPECT_EQ(value("store.length", kStore), 0) << content;
    value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
    value("store.save", kStore);
    EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}") << content;
  }
}

TEST_F(StoreTest, MembersThePageNeverWroteAreKept) {
  writeText(storeFile(), R"({"custom": {"x": [1, 2]}, "theme": "light"})");
  value("store.load", kStore);
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.save", kStore);
  EXPECT_EQ(json::parse(readText(storeFile())), json::parse(R"({"custom": {"x": [1, 2]}, "theme": "dark"})"));
}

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

TEST_F(StoreTest, RefusesNamesThatAreNotPlainFileNamesAndStoresNeverLoaded) {
  for (const char* name : {"../evil.json", "..", ".", "", "a/b.json", "a\\b.json", "/etc/passwd", "..\\x"}) {
    EXPECT_EQ(errorOf(call("store.load", {{"path", name}})),
              std::string("store path must be a plain file name: \"") + name + "\"")
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "evil.json"));
  EXPECT_EQ(errorOf(call("store.get", {{"path", "never.json"}, {"key", "k"}})), "store not loaded: never.json");
  EXPECT_EQ(errorOf(call("store.save", {{"path", "never.json"}})), "store not loaded: never.json");
}

TEST_F(StoreTest, BadArgumentsGetTheBridgesArgumentError) {
  value("store.load", kStore);
  EXPECT_EQ(errorOf(call("store.get", {{"key", "k"}})),
            "invalid args `path` for command `store.get`: missing required key");
  EXPECT_EQ(errorOf(call("store.get", {{"path", 1}, {"key", "k"}})),
            "invalid args `path` for command `store.get`: expected a string");
  EXPECT_EQ(errorOf(call("store.get", kStore)), "invalid args `key` for command `store.get`: missing required key");
  EXPECT_EQ(errorOf(call("store.set", withStore({{"key", "k"}}))),
            "invalid args `value` for command `store.set`: missing required key");
}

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
  value("store.load", kStore);
  for (int i = 0; i < 200; ++i) {
    value("store.set", withStore({{"key", "n"}, {"value", i}}));
    if (i % 2) value("store.save", kStore);
  }
  EXPECT_TRUE(eventuallyHolds(storeFile(), "{\n  \"n\": 199\n}"));
}

class StoreWithoutAutoSaveTest : public ServicesTest {
  std::chrono::milliseconds autoSaveDelay() const override { return std::chrono::hours(1); }
};

TEST_F(StoreWithoutAutoSaveTest, TheExitSavesEveryLoadedStore) {
  value("store.load", kStore);
  value("store.load", {{"path", "other.json"}});
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.set", {{"path", "other.json"}, {"key", "n"}, {"value", 1}});
  EXPECT_FALSE(std::filesystem::exists(storeFile()));
  app->exit();
  EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}");
  EXPECT_EQ(readText(storeFile("other.json")), "{\n  \"n\": 1\n}");
}

TEST_F(StoreWithoutAutoSaveTest, AFileThatCannotBeWrittenFailsTheSaveButNotTheExit) {
  // A folder where the file is expected: nothing can replace it, also for root.
  std::filesystem::create_directories(storeFile() / "kept");
  value("store.load", kStore);
  value("store.load", {{"path", "other.json"}});
  value("store.set", withStore({{"key", "theme"}, {"value", "dark"}}));
  value("store.set", {{"path", "other.json"}, {"key", "n"}, {"value", 1}});
  std::string error = errorOf(call("store.save", kStore));
  EXPECT_EQ(error, "failed to save store " + storeFile().string() + " with error Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(storeFile() / "kept"));
  // The value stays in memory, and the other store is still saved at exit.
  EXPECT_EQ(value("store.get", withStore({{"key", "theme"}})), json::array({"dark", true}));
  app->exit();
  EXPECT_TRUE(std::filesystem::is_directory(storeFile() / "kept"));
  EXPECT_EQ(readText(storeFile("other.json")), "{\n  \"n\": 1\n}");
  // Once the folder is gone, the next save writes the kept value.
  std::filesystem::remove_all(storeFile());
  value("store.save", kStore);
  EXPECT_EQ(readText(storeFile()), "{\n  \"theme\": \"dark\"\n}");
}

TEST_F(StoreWithoutAutoSaveTest, AFolderThatCannotBeCreatedFailsTheSave) {
  writeText(root / "data" / "com.lumetra.ebook.reader", "a file in the folder's place");
  value("store.load", kStore);
  std::string error = errorOf(call("store.save", kStore));
  EXPECT_EQ(error.rfind("failed to save store " + storeFile().string() + " with error ", 0), 0u) << error;
  app->exit();  // nothing thrown, nothing shown
}

}  // namespace
}  // namespace lumetra::testing
