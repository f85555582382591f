// The bridge's two reply forms: JSON replies to invoke, HTTP answers on the bytes channel.
#include "host/framework/bytes_channel.h"
#include "host/framework/reply.h"

#include <gtest/gtest.h>

namespace lumetra::framework {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Copies the body bytes into a string so they can be compared with text.
std::string textOf(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

// replyText puts JSON text under "ok" unchanged. Error text becomes a JSON string under "error",
// with quotes and newlines escaped and each invalid byte replaced by U+FFFD. A bytes response
// cannot travel as text and becomes an error instead.
TEST(ReplyText, WrapsValueOrError) {
  const struct {
    Response response;
    std::string text;
  } cases[] = {
      {Response::json("{\"a\":[1,2]}"), R"({"ok":{"a":[1,2]}})"},
      {Response::json("null"), R"({"ok":null})"},
      {Response::error("Command x not allowed by ACL"), R"({"error":"Command x not allowed by ACL"})"},
      {Response::error("a \"quoted\"\nline"), R"({"error":"a \"quoted\"\nline"})"},
      {Response::error("/b\xff.epub"), "{\"error\":\"/b\xEF\xBF\xBD.epub\"}"},  // not UTF-8: replaced
      {Response::bytes({1, 2, 3}), R"({"error":"binary replies travel over the bytes channel"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(replyText(c.response), c.text) << c.text;
}

// Only an uppercase "POST" to a path starting with "/__bridge/" names a command, namely the rest
// of the path, which may be empty. The prefix must start the path exactly.
TEST(BytesChannel, NamesTheCommandOfAPostToTheBridge) {
  const struct {
    const char* method;
    const char* path;
    std::optional<std::string> command;
  } cases[] = {
      {"POST", "/__bridge/fs.readFile", "fs.readFile"},
      {"POST", "/__bridge/", ""},
      {"GET", "/__bridge/fs.readFile", std::nullopt},
      {"post", "/__bridge/fs.readFile", std::nullopt},
      {"POST", "/__bridge", std::nullopt},
      {"POST", "/index.html", std::nullopt},
      {"POST", "/x/__bridge/fs.readFile", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bytesChannelCommand(c.method, c.path), c.command) << c.method << c.path;
}

TEST(BytesChannel, RefusesOtherSenders) {
  // Requests carrying no origin are accepted, as are those from the app origin itself.
  EXPECT_FALSE(refuseForeignSender("store.set", std::nullopt));  // the page's own requests name no origin
  EXPECT_FALSE(refuseForeignSender("store.set", "app://localhost"));
  // The literal "null", other sites, another port of the app host and an empty string are all
  // refused.
  for (const char* origin : {"null", "https://example.com", "app://localhost:1", ""}) {
    auto refusal = refuseForeignSender("store.set", origin);
    ASSERT_TRUE(refusal) << origin;
    EXPECT_EQ(refusal->status, 403);
    EXPECT_EQ(refusal->headers, (Headers{{"Content-Type", "text/plain; charset=utf-8"}}));
    EXPECT_EQ(textOf(refusal->body), "Command store.set not allowed by ACL");
  }
  // An invalid byte in the command name is replaced by U+FFFD before it goes into the refusal
  // body.
  EXPECT_EQ(textOf(refuseForeignSender("a\xff", "null")->body), "Command a\xEF\xBF\xBD not allowed by ACL");
}

// Bytes and JSON answers get status 200 and errors get 400. Every answer carries an
// Access-Control-Allow-Origin header naming the app origin, ahead of the content type.
TEST(BytesChannel, MapsEachReplyToStatusAndType) {
  const struct {
    Response response;
    int status;
    const char* type;
    std::string body;
  } cases[] = {
      {Response::bytes({0, 0xff, 7}), 200, "application/octet-stream", std::string("\0\xff\x07", 3)},
      {Response::bytes({}), 200, "application/octet-stream", ""},
      {Response::json("[1]"), 200, "application/json", "[1]"},
      {Response::error("forbidden path: /x"), 400, "text/plain; charset=utf-8", "forbidden path: /x"},
  };
  for (const auto& c : cases) {
    common::SchemeResponse answer = bytesChannelResponse(c.response);
    EXPECT_EQ(answer.status, c.status) << c.type;
    EXPECT_EQ(answer.headers, (Headers{{"Access-Control-Allow-Origin", "app://localhost"}, {"Content-Type", c.type}}));
    EXPECT_EQ(textOf(answer.body), c.body) << c.type;
  }
}

}  // namespace
}  // namespace lumetra::framework
