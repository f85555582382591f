/*
 * Tests the dialog commands through the shared services fixture. The test platform records what
 * each dialog was asked and returns queued answers, so every test checks both the reply and the
 * request the platform saw. A picked file becomes readable before its reply is handed on. A
 * cancelled dialog replies null, and bad arguments give fixed error texts. The app's start-up
 * script is run under Node, when it is available, to check that alert and confirm become dialog
 * requests.
 */
#include "tests/host/services/services_fixture.h"

#include <cstdio>

namespace lumetra::testing {
namespace {

using nlohmann::json;

// Arguments shared by the open tests: one filter with three extensions, checked field by field
// after the reply.
const json kOpenBook = {{"title", "Open Book"},
                        {"filters", {{{"name", "Books"}, {"extensions", {"epub", "mobi", "pdf"}}}}}};

using DialogTest = ServicesTest;

TEST_F(DialogTest, OpenRepliesWithThePickAfterAddingItToTheReadableSet) {
  std::filesystem::path book = root / "far" / "book.epub";
  writeText(book, "far book");
  // Queues one pick, a list holding a single path. The fs.readFile at the end succeeds only
  // because the pick was added to the readable set.
  platform.openAnswers.push_back({book.string()});
  EXPECT_EQ(value("dialog.open", kOpenBook), book.string());
  EXPECT_EQ(platform.lastOpen.title, "Open Book");
  ASSERT_EQ(platform.lastOpen.filters.size(), 1u);
  EXPECT_EQ(platform.lastOpen.filters[0].name, "Books");
  EXPECT_EQ(platform.lastOpen.filters[0].extensions, (std::vector<std::string>{"epub", "mobi", "pdf"}));
  EXPECT_FALSE(platform.lastOpen.multiple);
  framework::Response read = call("fs.readFile", {{"path", book.string()}});
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read.value)) << errorOf(read);
}

// Calls handleRequest directly so the check can run inside the reply callback, before the reply
// reaches the probe; this proves the pick was readable at the moment the page is answered.
TEST_F(DialogTest, ThePickIsReadableBeforeThePageHearsOfIt) {
  std::filesystem::path book = root / "far" / "book.epub";
  writeText(book, "far book");
  platform.openAnswers.push_back({book.string()});
  bool readableAtReply = false;
  ResponseProbe responses;
  app->handleRequest(json{{"cmd", "dialog.open"}, {"args", kOpenBook}}.dump(), {"main", "app://localhost"},
                     [&](framework::Response response) {
                       readableAtReply = files->accept({book.string(), std::nullopt}, {1}).ok();
                       responses.responder()(std::move(response));
                     });
  // Blocks until the probe has received the forwarded reply.
  responses.wait();
  EXPECT_TRUE(readableAtReply);
}

TEST_F(DialogTest, ACancelledDialogRepliesNullAndAddsNothing) {
  // Nothing is queued, so the open is cancelled and replies null. The next open queues two paths
  // with multiple set and replies with both as an array. Save replies null until saveAnswer is
  // set.
  EXPECT_EQ(value("dialog.open", kOpenBook), nullptr);
  platform.openAnswers.push_back({"/a.epub", "/b.epub"});
  EXPECT_EQ(value("dialog.open", {{"multiple", true}}), json::parse(R"(["/a.epub", "/b.epub"])"));
  EXPECT_TRUE(platform.lastOpen.multiple);
  EXPECT_EQ(value("dialog.save", {{"title", "Save"}}), nullptr);
  platform.saveAnswer = "/tmp/out.txt";
  EXPECT_EQ(value("dialog.save", {{"defaultPath", "/tmp/x"}}), "/tmp/out.txt");
  EXPECT_EQ(platform.lastSave.defaultPath, "/tmp/x");
}

TEST_F(DialogTest, MessageAskAndConfirmBoxes) {
  // A message box replies null, and the "warning" kind reaches the platform as
  // MessageKind::Warning.
  EXPECT_EQ(value("dialog.message", {{"message", "Hello"}, {"title", "T"}, {"kind", "warning"}}), nullptr);
  EXPECT_EQ(platform.lastMessage.message, "Hello");
  EXPECT_EQ(platform.lastMessage.title, "T");
  EXPECT_EQ(platform.lastMessage.kind, framework::MessageKind::Warning);

  platform.confirmAnswer = true;
  // Both ask and confirm reply with the platform's confirm answer, true here and false below.
  EXPECT_EQ(value("dialog.ask", {{"message", "Sure?"}}), true);
  EXPECT_TRUE(platform.lastYesNo);
  platform.confirmAnswer = false;
  EXPECT_EQ(value("dialog.confirm", {{"message", "Sure?"}, {"okLabel", "Remove"}}), false);
  EXPECT_FALSE(platform.lastYesNo);
  EXPECT_EQ(platform.lastMessage.okLabel, "Remove");
}

TEST_F(DialogTest, BadArguments) {
  // Each error names the key and the command in the form "invalid args `key` for command `cmd`:
  // reason".
  EXPECT_EQ(errorOf(call("dialog.message", json::object())),
            "invalid args `message` for command `dialog.message`: missing required key");
  EXPECT_EQ(errorOf(call("dialog.message", {{"message", "m"}, {"kind", "loud"}})),
            "invalid args `kind` for command `dialog.message`: expected \"info\", \"warning\" or \"error\"");
  EXPECT_EQ(errorOf(call("dialog.open", {{"filters", "Books"}})),
            "invalid args `filters` for command `dialog.open`: expected a list");
  EXPECT_EQ(errorOf(call("dialog.open", {{"filters", {{{"name", "Books"}, {"extensions", {1}}}}}})),
            "invalid args `filters` for command `dialog.open`: extensions must be strings");
  EXPECT_EQ(errorOf(call("dialog.open", {{"multiple", "yes"}})),
            "invalid args `multiple` for command `dialog.open`: expected a boolean");
}

// Runs the start-up script in Node against a stand-in message handler and
// prints the requests that alert and confirm send, and what confirm resolves to.
TEST_F(DialogTest, TheStartUpScriptRoutesAlertAndConfirmToTheBoxes) {
#ifndef LUMETRA_NODE
  // LUMETRA_NODE holds the node command, defined only when Node was found at build time; otherwise
  // the test is skipped.
  GTEST_SKIP() << "node is not installed";
#else
  // The app supplies exactly one script. The harness's host records every message and resolves
  // confirm with {"ok":true} and everything else with null. Its alert throws, so the test fails if
  // the script leaves the original in place.
  std::vector<std::string> scripts = app->initScripts();
  ASSERT_EQ(scripts.size(), 1u);
  std::filesystem::path harness = root / "harness.js";
  writeText(harness, R"JS(
const sent = [];
globalThis.window = globalThis;
window.lumetraHost = { invoke(message) {
  sent.push(message);
  return Promise.resolve(message.cmd === 'dialog.confirm' ? '{"ok":true}' : '{"ok":null}');
} };
window.alert = () => { throw new Error('the original alert ran'); };
)JS" + scripts[0] + R"JS(
window.alert('Hello');
window.alert();
window.confirm(42).then((answer) => console.log(JSON.stringify({ sent, answer })));
)JS");
  // popen runs node and its output is collected in 512-byte pieces. A pclose status of 0 means
  // node exited with success, and otherwise the output is shown.
  std::string command = std::string(LUMETRA_NODE) + " " + harness.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << output;
  // alert() with no argument sends an empty message, and confirm(42) sends "42" as text. confirm's
  // promise resolves to the true carried in the ok reply.
  EXPECT_EQ(json::parse(output), json::parse(R"({"sent": [
      {"cmd": "dialog.message", "args": {"message": "Hello"}},
      {"cmd": "dialog.message", "args": {"message": ""}},
      {"cmd": "dialog.confirm", "args": {"message": "42"}}], "answer": true})"));
#endif
}

}  // namespace
}  // namespace lumetra::testing
