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
      {"\\home\\u\\book.epub", "/home/u/book.epub"},
      {"C:\\Users\\Me\\\\Books\\.\\x.pdf", "C:/Users/Me/Books/x.pdf"},
      {"\\\\server\\share\\b.epub", "//server/share/b.epub"},
      {"\\\\?\\C:\\Users", "//?/C:/Users"},
      {"/", "/"},
      {"a/../b", "a/../b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalisePath(c.path), c.normalised) << c.path;
  EXPECT_EQ(normalisePathDroppingParents("/home/../u/**"), "/home/u/**");
}

TEST(PathMatch, ParentComponentsAndTheExtendedPrefix) {
  EXPECT_TRUE(hasParentComponent("/home/u/../x"));
  EXPECT_TRUE(hasParentComponent("..\\x"));
  EXPECT_TRUE(hasParentComponent("C:\\a\\.."));
  EXPECT_FALSE(hasParentComponent("/home/u/..x/x..y/..."));
  EXPECT_TRUE(hasExtendedPrefix("\\\\?\\C:\\x"));
  EXPECT_TRUE(hasExtendedPrefix("//?/C:/x"));
  EXPECT_FALSE(hasExtendedPrefix("\\\\server\\x"));
  EXPECT_EQ(withoutExtendedPrefix("\\\\?\\C:\\Users\\Me"), "C:/Users/Me");
  EXPECT_EQ(withoutExtendedPrefix("\\\\?\\UNC\\server\\share"), "//server/share");
  EXPECT_EQ(withoutExtendedPrefix("/home/u"), "/home/u");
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
      // Separators alike; A to Z without case; other letters exactly.
      {"C:\\Users\\Me\\**", "c:/users/me/Books/x.epub", true},
      {"/home/u/**", "/HOME/U/Book.EPUB", true},
      {"/home/É/**", "/home/é/x", false},
      {"/home/é/**", "/home/é/x", true},
      {"\\\\server\\share\\**", "//server/share/x.epub", true},
      {"//?/C:/Users/**", "//?/c:/users/x", true},
      {"//?/C:/Users/**", "//x/c:/users/x", false},
      // Exact entries: the path only.
      {"/x/a*.epub", "/x/a*.epub", true},
      {"/x/a*.epub", "/x/ab.epub", false},
      {"/x/a?.epub", "/x/ab.epub", false},
      {"/x/[ab].epub", "/x/a.epub", false},
      {"/x/book.epub", "/x/book.epub/more", false},
      {"/x/book.epub", "/X/BOOK.epub", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(PathPattern::parse(c.pattern), c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(PathMatch, InvalidTextMatchesNothing) {
  PathPattern home = PathPattern::parse("/home/u/**");
  EXPECT_FALSE(matches(home, "/home/u/\xff.epub"));
  EXPECT_FALSE(matches(home, "/home/u/\xc0\xaf.epub"));        // overlong "/"
  EXPECT_FALSE(matches(home, "/home/u/\xed\xa0\x80.epub"));    // a surrogate
  EXPECT_FALSE(matches(home, std::string("/home/u/a\0b", 11)));
  EXPECT_TRUE(matches(home, "/home/u/\xe2\x82\xac.epub"));     // the euro sign
  EXPECT_TRUE(isValidUtf8("\xf0\x9f\x93\x96"));
  EXPECT_FALSE(isValidUtf8("\xf0\x9f\x93"));
}

}  // namespace
}  // namespace lumetra::permissions
