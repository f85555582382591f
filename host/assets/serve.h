#pragma once
// The answer to one request of the page for its own origin.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/assets/asset_table.h"

namespace lumetra::assets {

struct AssetResponse {
  int status = 200;
  // "Access-Control-Allow-Origin" and "Content-Type", in that order; an HTML page
  // also carries its "Content-Security-Policy".
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// `requestUrl` is the full address, e.g. "app://localhost/assets/x.js?v=1".
// Missing assets fall back to "/index.html"; only when that cannot be
// decoded does the answer fail with status 500.
AssetResponse serveAssetRequest(const EmbeddedAssetTable& table, std::string_view requestUrl);

// "%" and two hex digits become that byte; any other "%" stays.
std::string percentDecode(std::string_view text);

}  // namespace lumetra::assets
