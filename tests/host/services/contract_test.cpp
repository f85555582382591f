// The contract table of service requests and replies (tests/contract/services.json),
// run against the real services; the page's in-memory host runs the same table.
#include "tests/host/services/services_fixture.h"

#include <cctype>

namespace lumetra::testing {
namespace {

using nlohmann::json;

// The table is parsed once, on first use, into a function-local static. json::parse throws if the
// file is missing or malformed, and at() throws if there is no "cases" key. The case count is also
// read here when the suite is instantiated.
const json& contractCases() {
  static const json cases = [] {
    std::ifstream in(LUMETRA_CONTRACT_FILE);
    return json::parse(in).at("cases");
  }();
  return cases;
}

// Each instance runs one case of the table, chosen by its index.
class ContractTest : public ServicesTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Saves only when asked, so the table sees each file as its steps left it.
  std::chrono::milliseconds autoSaveDelay() const override { return std::chrono::hours(1); }

  void SetUp() override {
    ServicesTest::SetUp();
    // The home folder is registered so that "$HOME" in the table and reads under home both resolve
    // to this test's folder.
    platform.setFolder(framework::BaseFolder::Home, (root / "home").string());
  }

  // "$HOME" in every text of the value becomes this test's home folder.
  json expand(const json& value) const {
    if (value.is_string()) {
      std::string text = value.get<std::string>();
      const std::string home = (root / "home").string();
      // After each replacement the search resumes past the inserted home text, so a home path is
      // never expanded again. For example, "$HOME/a $HOME/b" with home "/r/home" becomes
      // "/r/home/a /r/home/b".
      for (std::size_t at = text.find("$HOME"); at != std::string::npos; at = text.find("$HOME", at + home.size())) {
        text.replace(at, 5, home);
      }
      return text;
    }
    // Numbers, booleans and null are returned unchanged. Arrays and objects are copied and each
    // value is expanded recursively; ranging over an object visits its values, so keys stay as
    // written.
    if (!value.is_structured()) return value;
    json out = value;
    for (auto& member : out) member = expand(member);
    return out;
  }

  // Sets the platform's answers before the request. A string answer is queued as a one-path pick
  // only for dialog.open, but it always becomes the save answer. A boolean becomes the confirm
  // answer. With no answer, save is cancelled and confirm gives false.
  void answerDialog(const std::string& cmd, const json& step) {
    const json answer = step.contains("answer") ? expand(step["answer"]) : json(nullptr);
    if (cmd == "dialog.open" && answer.is_string()) platform.openAnswers.push_back({answer.get<std::string>()});
    platform.saveAnswer = answer.is_string() ? std::optional(answer.get<std::string>()) : std::nullopt;
    platform.confirmAnswer = answer.is_boolean() && answer.get<bool>();
  }

  // A step runs in a fixed order: store files are written, then the request is sent and checked,
  // then store files are compared, so a step can both seed and verify the same file.
  void runStep(const json& step) {
    const json written = step.value("writeStoreFile", json::object());
    for (auto& [name, text] : written.items()) writeText(storeFile(name), text.get<std::string>());
    if (step.contains("request")) {
      const std::string cmd = step["request"];
      answerDialog(cmd, step);
      framework::Response response = call(cmd, expand(step.value("args", json::object())));
      // The "ok" reply is compared as parsed JSON, so key order and spacing do not matter. "bytes"
      // is compared byte for byte as text. Otherwise the step must name an "error", and at()
      // throws if it does not.
      if (step.contains("ok")) {
        auto* reply = std::get_if<std::string>(&response.value);
        ASSERT_NE(reply, nullptr) << jsonOf(response);
        EXPECT_EQ(json::parse(*reply), expand(step["ok"]));
      } else if (step.contains("bytes")) {
        auto* bytes = std::get_if<std::vector<std::uint8_t>>(&response.value);
        ASSERT_NE(bytes, nullptr) << jsonOf(response);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), step["bytes"].get<std::string>());
      } else {
        EXPECT_EQ(errorOf(response), expand(step.at("error")).get<std::string>());
      }
    }
    const json saved = step.value("storeFile", json::object());
    for (auto& [name, text] : saved.items()) EXPECT_EQ(readText(storeFile(name)), text.get<std::string>()) << name;
  }
};

TEST_P(ContractTest, RepliesAsTheTableSays) {
  const json& testCase = contractCases()[GetParam()];
  const json files = testCase.value("files", json::object());
  // The keys of "files" are paths, expanded like any text, and they are written before the first
  // step.
  for (auto& [path, text] : files.items()) writeText(expand(json(path)).get<std::string>(), text.get<std::string>());
  for (const json& step : testCase.at("steps")) {
    // Every failure inside the step is reported together with the step's JSON.
    SCOPED_TRACE(step.dump());
    runStep(step);
  }
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  // gtest names allow only letters, digits and underscores, so every other byte becomes '_'; for
  // example, "read a file" becomes "read_a_file".
  for (char c : contractCases()[info.param].at("name").get<std::string>())
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The range excludes its end, so there is exactly one instance for each case in the table.
INSTANTIATE_TEST_SUITE_P(Services, ContractTest, ::testing::Range<std::size_t>(0, contractCases().size()), caseName);

}  // namespace
}  // namespace lumetra::testing
