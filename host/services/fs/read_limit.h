#pragma once
// The largest file a whole-file read hands to the page.

#include "host/framework/wire.h"

#include <cstddef>
#include <string>

namespace lumetra::services::fs {

inline constexpr std::size_t kMaxWholeFileRead = std::size_t{1} << 30;  // 1 GiB
inline constexpr const char* kMaxWholeFileReadText = "1 GiB";

// The failure text of a file over the limit.
inline std::string tooLargeText(const std::string& shownPath) {
  return wire::readFailureText(
      shownPath, std::string("the file is larger than ") + kMaxWholeFileReadText + ", the limit of a whole-file read");
}

}  // namespace lumetra::services::fs
