#include "host/permissions/path_match.h"

#include <gtest/gtest.h>

namespace lumetra::permissions {
namespace {

TEST(PathMatch, Normalisation) {
  struct Case {
    const char* path;
    const char* normalised;
  };
  const Case cases[] = {
      {"/home/u/book.epub", "/home/u/book.epub"},
      {"/home//u/./book.epub", "/home/u/book.epub"},
      {"/home/u/", "/home/u"},
      // "\\" is a character of a name here, never a separator.
      {"\\home\\u\\book.epub", "\\home\\u\\book.epub"},
      {"/home/u/a\\b.epub", "/home/u/a\\b.epub"},
      {"//server/share/b.epub", "/server/share/b.epub"},
      {"/", "/"},
      {"a/../b", "a/../b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalisePath(c.path), c.normalised) << c.path;
  EXPECT_EQ(normalisePathDroppingParents("/home/../u/**"), "/home/u/**");
}

TEST(PathMatch, ParentComponents) {
  EXPECT_TRUE(hasParentComponent("/home/u/../x"));
  EXPECT_TRUE(hasParentComponent("../x"));
  EXPECT_TRUE(hasParentComponent("/a/.."));
  EXPECT_FALSE(hasParentComponent("/home/u/..x/x..y/..."));
  EXPECT_FALSE(hasParentComponent("/home/u/..\\x"));  // one name
}

TEST(PathMatch, Rules) {
  struct Case {
    const char* pattern;
    const char* path;  // as normalised by the caller
    bool matches;
  };
  const Case cases[] = {
      // "**" is everything beneath the folder, at any depth, never the folder itself.
      {"/home/u/**", "/home/u/book.epub", true},
      {"/home/u/**", "/home/u/a/b/c/book.pdf", true},
      {"/home/u/**", "/home/u", false},
      {"/home/u/**", "/home/user/book.epub", false},
      {"/home/u/**", "/home", false},
      {"/**", "/etc/passwd", true},
      // Dot-files and dot-folders are names like any other.
      {"/home/u/**", "/home/u/.hidden/book.epub", true},
      {"/home/u/**", "/home/u/.book.epub", true},
      // Byte for byte: letter case matters and "\\" is no separator.
      {"/home/bob/**", "/home/BOB/x.epub", false},
      {"/home/u/**", "/HOME/U/Book.EPUB", false},
      {"/home/u/**", "/home/u/Book.EPUB", true},
      {"/home/É/**", "/home/é/x", false},
      {"/home/é/**", "/home/é/x", true},
      {"/home/u/**", "/home/u\\x.epub", false},
      {"/home/u\\**", "/home/u/x.epub", false},
      {"/home/u/**", "/home/u/a\\b.epub", true},
      // Exact entries: the path only.
      {"/x/a*.epub", "/x/a*.epub", true},
      {"/x/a*.epub", "/x/ab.epub", false},
      {"/x/a?.epub", "/x/ab.epub", false},
      {"/x/[ab].epub", "/x/a.epub", false},
      {"/x/book.epub", "/x/book.epub/more", false},
      {"/x/book.epub", "/x/Book.epub", false},
      {"/x/Book.epub", "/x/book.epub", false},
      {"/x/a\\b.epub", "/x/a/b.epub", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(PathPattern::parse(c.pattern), c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(PathMatch, InvalidTextMatchesNothing) {
  PathPattern home = PathPattern::parse("/home/u/**");
  EXPECT_FALSE(matches(home, "/home/u/\xff.epub"));
  EXPECT_FALSE(matches(home, "/home/u/\xc0\xaf.epub"));      // overlong "/"
  EXPECT_FALSE(matches(home, "/home/u/\xed\xa0\x80.epub"));  // a surrogate
  EXPECT_FALSE(matches(home, std::string("/home/u/a\0b", 11)));
  EXPECT_TRUE(matches(home, "/home/u/\xe2\x82\xac.epub"));  // the euro sign
  EXPECT_TRUE(isValidUtf8("\xf0\x9f\x93\x96"));
  EXPECT_FALSE(isValidUtf8("\xf0\x9f\x93"));
}

}  // namespace
}  // namespace lumetra::permissions
