// Which documents the web view may load, and which addresses anything in it may load.
#include "host/framework/navigation.h"

#include <gtest/gtest.h>

namespace {

struct NavigationCase {
  const char* uri;
  bool navigation;  // a top-level document may be loaded from it
  bool load;        // anything may be loaded from it
};

TEST(Navigation, StaysOnTheAppOrigin) {
  const NavigationCase cases[] = {
      {"app://localhost/index.html", true, true},
      {"app://localhost/", true, true},
      {"app://localhost", true, true},
      {"app://localhost/pdfjs/cmaps/UniJIS-UCS2-H.bcmap", true, true},
      {"about:blank", true, true},
      {"about:srcdoc", true, true},
      {"blob:app://localhost/1c0a7c9e-5d1b-4f7e-9a49-0e1d2b3c4d5e", true, true},
      {"data:text/html,<p>x</p>", false, true},
      {"data:image/png;base64,iVBORw0KGgo=", false, true},
      {"app://localhost.evil/index.html", false, false},
      {"app://localhost@evil/index.html", false, false},
      {"app://other/index.html", false, false},
      {"file:///home/user/book.epub", false, false},
      {"https://example.com/", false, false},
      {"http://127.0.0.1:8080/", false, false},
      {"ws://localhost/", false, false},
      {"blob:https://example.com/123", false, false},
      {"blob:null/123", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumetra::framework::isAllowedNavigation(c.uri), c.navigation) << c.uri;
    EXPECT_EQ(lumetra::framework::isAllowedLoad(c.uri), c.load) << c.uri;
  }
}

}  // namespace
