/*
 * Checks the two steps of URL handling: parseFileUrl decides whether text is a URL at all, and
 * pathFromUrl gives the local path a parsed URL names, or none. A URL gives a path only with an
 * empty or localhost host. It is percent-decoded before its dot segments are resolved, and its
 * query and fragment are dropped.
 */
#include "host/services/fs/file_url.h"

#include <gtest/gtest.h>

namespace lumetra::services::fs {
namespace {

TEST(FileUrl, PlainPathsAreNotUrls) {
  // Drive letters, UNC names, relative names, a scheme starting with a digit, an empty scheme,
  // empty text and a colon after a slash are not URLs, so they are handled as plain paths.
  for (const char* text : {"/home/u/book.epub", "C:\\Users\\me\\book.epub", "c:/x.pdf", "book.epub",
                           "\\\\server\\share\\b.epub", "1abc:/x", ":x", "", "./a:b"}) {
    EXPECT_FALSE(parseFileUrl(text).has_value()) << text;
  }
}

TEST(FileUrl, PathsTheUrlsGive) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/u/book.epub", "/home/u/book.epub"},
      {"FILE:///home/u/book.epub", "/home/u/book.epub"},
      {"file://localhost/home/u/book.epub", "/home/u/book.epub"},
      {"file:/home/u/book.epub", "/home/u/book.epub"},
      {"file:///home/u/My%20Book.epub", "/home/u/My Book.epub"},
      {"file:///home/u/a.epub?x=1#frag", "/home/u/a.epub"},
      {"file:///home/u/../../etc/passwd", "/etc/passwd"},
      {"file:///home/u/%2e%2e/v/x", "/home/v/x"},
      {"file:///home/u/./x", "/home/u/x"},
      {"file://server/share/b.epub", std::nullopt},  // no network paths here
      // Decoded before the dot segments are resolved.
      {"file:///home/u/missing%2f..%2f..%2f..%2fetc/passwd", "/etc/passwd"},
      {"file:///home/u/a%2F%2E%2E/b", "/home/u/b"},
      {"app://localhost/home/u/b.epub", "/home/u/b.epub"},
      {"http://localhost/home/u/b.epub", "/home/u/b.epub"},
      {"custom:/home/u/b.epub", "/home/u/b.epub"},
      {"http://example.com/b.epub", std::nullopt},
      {"app://example/b.epub", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"foo:bar", std::nullopt},
      {"app://localhost", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<FileUrl> url = parseFileUrl(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(pathFromUrl(*url), c.path) << c.url;
  }
}

}  // namespace
}  // namespace lumetra::services::fs
