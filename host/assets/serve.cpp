/*
 * Answers one app-scheme request from the embedded asset table. The address loses its query,
 * fragment, app origin and trailing slash, is percent-decoded and repaired to UTF-8, and then up
 * to four keys are tried until lookupAsset returns bytes. HTML bodies are rewritten as valid UTF-8
 * and get a content-security policy built from the table's hashes for the matched key.
 */
#include "host/assets/serve.h"

#include <optional>

#include "host/assets/asset_key.h"
#include "host/assets/mime_type.h"
#include "host/assets/page_policy.h"
#include "host/common/utf8.h"
#include "host/framework/wire.h"

namespace lumetra::assets {

using common::utf8Lossy;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::pair<std::string, std::string>> headersFor(std::string_view contentType) {
  return {{"Access-Control-Allow-Origin", std::string(wire::kAppOrigin)}, {"Content-Type", std::string(contentType)}};
}

}  // namespace

std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Example: "a%2Fb" becomes "a/b", while "%zz" and a "%4" at the end are copied as they are.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

common::SchemeResponse serveAssetRequest(const EmbeddedAssetTable& table, std::string_view requestUrl) {
  std::string_view address = requestUrl.substr(0, requestUrl.find_first_of("?#"));
  std::string_view path;
  // An address outside the app origin leaves the path empty, so it is answered with index.html.
  if (address.starts_with(wire::kAppOrigin)) path = address.substr(wire::kAppOrigin.size());
  if (path.ends_with('/')) path.remove_suffix(1);

  // Decoded bytes may take any value, so they are repaired before becoming a key or part of the
  // error text.
  std::string cleaned = utf8Lossy(percentDecode(path));
  if (cleaned.empty()) {
    cleaned = "index.html";
  } else if (cleaned.front() == '/') {
    cleaned.erase(0, 1);
  }

  std::string matchedKey;
  std::optional<std::vector<std::uint8_t>> bytes;
  // Example: "/books/" gives "books", then "books.html", "books/index.html" and "index.html"; the
  // first key that has bytes wins.
  for (const std::string& candidate :
       {cleaned, cleaned + ".html", cleaned + "/index.html", std::string("index.html")}) {
    matchedKey = assetKeyFromPath(candidate);
    bytes = lookupAsset(table, matchedKey);
    if (bytes) break;
  }

  if (!bytes) {
    std::string message = "asset not found: " + cleaned;
    return {500, headersFor("text/plain"), {message.begin(), message.end()}};
  }

  if (matchedKey.ends_with(".html")) {
    std::string page = utf8Lossy(text(*bytes));
    bytes->assign(page.begin(), page.end());
  }
  // The type comes from the body and the requested path, not from the matched key.
  std::string_view contentType = chooseMimeType(*bytes, cleaned);
  common::SchemeResponse response{200, headersFor(contentType), std::move(*bytes)};
  if (matchedKey.ends_with(".html")) {
    response.headers.emplace_back("Content-Security-Policy", pagePolicy(cspHashesFor(table, matchedKey)));
  }
  return response;
}

}  // namespace lumetra::assets
