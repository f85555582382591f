#pragma once
// The answer to one request of the page for its own origin.

#include <string>
#include <string_view>

#include "host/assets/asset_table.h"
#include "host/common/scheme_response.h"

namespace lumetra::assets {

// `requestUrl` is the full address, e.g. "app://localhost/assets/x.js?v=1".
// Missing assets fall back to "/index.html"; only when that cannot be
// decoded does the answer fail with status 500.
common::SchemeResponse serveAssetRequest(const EmbeddedAssetTable& table, std::string_view requestUrl);

// "%" and two hex digits become that byte; any other "%" stays.
std::string percentDecode(std::string_view text);

}  // namespace lumetra::assets
