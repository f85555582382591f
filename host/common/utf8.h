#pragma once
// Text that must be valid UTF-8 before it reaches the page.

#include <string>
#include <string_view>

namespace lumetra::common {

// The bytes as UTF-8, each invalid sequence replaced with U+FFFD.
std::string utf8Lossy(std::string_view bytes);

}  // namespace lumetra::common
