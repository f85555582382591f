/*
 * Rebuilds text as UTF-8 by walking it with sequenceAt. Well-formed sequences are copied, and each
 * maximal ill-formed prefix becomes one kReplacement, so every step consumes at least one byte and
 * the loop always advances.
 */
#include "host/common/utf8.h"

namespace lumetra::common {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `pos`, or the length of its maximal
// ill-formed prefix negated (at least 1).
long sequenceAt(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  // C0, C1, F5 to FF and stray continuation bytes fall to the -1 branch. The narrowed second-byte
  // ranges for E0, ED, F0 and F4 reject overlong forms, surrogates and values above U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Example: "\xE2\x82" at the end of the text returns -2, so both bytes become a single
    // replacement.
    if (pos + i >= s.size()) return -static_cast<long>(i);
    unsigned char c = byte(pos + i);
    if (c < low || c > high) return -static_cast<long>(i);
    low = 0x80;
    high = 0xBF;
  }
  return static_cast<long>(length);
}

}  // namespace

std::string utf8Lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    long n = sequenceAt(s, pos);
    if (n > 0) {
      out.append(s.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacement);
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace lumetra::common
