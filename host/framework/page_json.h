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

// The request text of a bytes-channel request (a POST to the bridge address
// that names `command`): the body's JSON as the arguments, or the body's text
// as a string when it is not JSON or too deep. Bytes that are not UTF-8 are
// replaced, never thrown on.
std::string bridgeRequestText(std::string_view command, std::string_view body);

}  // namespace lumetra::framework
