// The lossy UTF-8 copy that every text bound for the page passes.
#include "host/common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace lumetra::common {
namespace {

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x96", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x96"},
      {"a\xE9z", "a" + r + "z"},
      {"\x80\x80", r + r},
      {"\xE2\x82", r},  // truncated sequence: one replacement
      {"\xE2\x82z", r + "z"},
      {"\xC0\xAF", r + r},                  // overlong form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x93", r},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lumetra::common
