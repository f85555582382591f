// What a drop on the window hands on: the local paths of the dropped URIs.
#include "host/platform/gtk/drops.h"

#include <gtest/gtest.h>

namespace {

TEST(Drops, KeepsLocalFilesOnly) {
  const gchar* uris[] = {"file:///home/user/My%20Book.epub",
                         "https://example.com/book.epub",
                         "file:///tmp/b%C3%A9.pdf",
                         "file:///tmp/a%2F..%2Fetc",  // an escaped "/" is refused
                         "not a uri",
                         "file:///",
                         nullptr};
  EXPECT_EQ(lumetra::platform::gtk::localPaths(uris),
            (std::vector<std::string>{"/home/user/My Book.epub", "/tmp/b\xC3\xA9.pdf", "/"}));
  EXPECT_TRUE(lumetra::platform::gtk::localPaths(nullptr).empty());
}

}  // namespace
