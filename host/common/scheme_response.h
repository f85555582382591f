#pragma once
// One answer to a request on the app scheme: a page asset, or the refusal of one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::common {

struct SchemeResponse {
  int status = 500;
  // An asset carries "Access-Control-Allow-Origin" and "Content-Type", in that
  // order, and an HTML page also its "Content-Security-Policy".
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

}  // namespace lumetra::common
