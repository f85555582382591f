// Which documents the web view may load: the app origin, about: and the app's own blob: URLs.
#include "host/framework/navigation.h"

#include <gtest/gtest.h>

namespace {

struct NavigationCase {
  const char* uri;
  bool allowed;
};

TEST(Navigation, StaysOnTheAppOrigin) {
  const NavigationCase cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"blob:app://localhost/1c0a7c9e-5d1b-4f7e-9a49-0e1d2b3c4d5e", true},
      {"app://localhost.evil/index.html", false},
      {"app://other/index.html", false},
      {"file:///home/user/book.epub", false},
      {"https://example.com/", false},
      {"blob:https://example.com/123", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumetra::framework::isAllowedNavigation(c.uri), c.allowed) << c.uri;
  }
}

}  // namespace
