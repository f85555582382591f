#pragma once
// JSON texts from the page, parsed with a nesting limit: copying, comparing
// or printing a value recurses once per level, so a deeper value would run
// past a thread's stack.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace lumetra::framework {

// Arrays and objects nested in one another, counting the outermost.
inline constexpr int kMaxJsonDepth = 512;

struct PageJson {
  nlohmann::json value;  // discarded when the text is not JSON or too deep
  bool tooDeep = false;
};

PageJson parsePageJson(std::string_view text);

}  // namespace lumetra::framework
