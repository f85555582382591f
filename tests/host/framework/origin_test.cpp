// The origin the admission check compares: what a document address reduces to.
#include "host/framework/origin.h"

#include <gtest/gtest.h>

namespace {

// originOf keeps scheme, host and a nonzero port. It lowercases the scheme, keeps the host's case,
// and drops user info, path, query and fragment. A port of 0 or an empty port is dropped, and
// leading zeros are stripped, so "08" becomes 8. Above 65535 nothing parses.
TEST(Origin, OfDocumentAddresses) {
  const struct {
    const char* uri;
    const char* origin;
  } cases[] = {
      {"app://localhost/index.html", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"app://localhost?x#y", "app://localhost"},
      {"APP://localhost/", "app://localhost"},  // the scheme has no case; the host keeps its own
      {"app://LOCALHOST/", "app://LOCALHOST"},
      {"app://user:pw@localhost/", "app://localhost"},
      {"app://localhost:0/", "app://localhost"},
      {"app://localhost:/", "app://localhost"},
      {"app://localhost:8080/x", "app://localhost:8080"},
      {"app://localhost:08/x", "app://localhost:8"},
      {"https://example.com/a", "https://example.com"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"app://localhost.evil/", "app://localhost.evil"},
      // no host: no origin
      {"about:blank", ""},
      {"blob:app://localhost/1c0a", ""},
      {"data:text/html,<p>", ""},
      {"file:///home/user/book.epub", ""},
      {"app:///index.html", ""},
      // does not parse
      {"", ""},
      {"://localhost/", ""},
      {"1app://localhost/", ""},
      {"a p://localhost/", ""},
      {"app://localhost:http/", ""},
      {"app://localhost:65536/", ""},
      {"app://localhost:123456/", ""},
      {"http://[::1/", ""},
      {"http://[::1]x/", ""},
  };
  // The URI is printed on failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(lumetra::framework::originOf(c.uri), c.origin) << c.uri;
}

// The web-process extension's rule for which frames get the host's functions.
TEST(Origin, OnlyTheAppMainFrameMayUseTheHost) {
  const struct {
    bool mainFrame;
    const char* uri;
    bool allowed;
  } cases[] = {
      {true, "app://localhost/index.html", true},
      {true, "app://localhost/assets/index-Fx02.css", true},
      {false, "app://localhost/index.html", false},
      {false, "about:srcdoc", false},
      {true, "about:srcdoc", false},
      {false, "about:blank", false},
      {true, "about:blank", false},
      {true, "blob:app://localhost/1c0a", false},
      {false, "blob:app://localhost/1c0a", false},
      {true, "https://example.com/", false},
      {true, "app://localhost:8080/", false},
      {true, "app://localhost.evil/", false},
      {true, "file:///home/user/book.html", false},
      {true, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumetra::framework::frameMayUseHost(c.mainFrame, c.uri), c.allowed)
        << (c.mainFrame ? "main frame " : "sub-frame ") << c.uri;
  }
}

}  // namespace
