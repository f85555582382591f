#include "host/framework/origin.h"

#include <cctype>

#include "host/framework/wire.h"

namespace lumetra::framework {
namespace {

bool isSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

bool isDigits(std::string_view text) {
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string originOf(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  // The scheme must start with a letter and end at the first colon; "about:blank" passes here but
  // fails below for lacking "//".
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    if (!isSchemeChar(c)) return {};
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {  // an IPv6 literal keeps its brackets
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return {};
    if (!after.empty()) port = after.substr(1);
  } else if (std::size_t sep = authority.rfind(':'); sep != std::string_view::npos) {
    host = authority.substr(0, sep);
    port = authority.substr(sep + 1);
  }
  // Five digits at most keeps stol in range; an empty port passes isDigits and counts as none.
  if (host.empty() || !isDigits(port) || port.size() > 5) return {};
  const long number = port.empty() ? 0 : std::stol(std::string(port));
  if (number > 65535) return {};

  std::string origin = scheme + "://" + std::string(host);
  // Port 0 or none is omitted, and leading zeros vanish: ":080" becomes ":80".
  if (number > 0) origin += ":" + std::to_string(number);
  return origin;
}

bool frameMayUseHost(bool isMainFrame, std::string_view uri) {
  return isMainFrame && originOf(uri) == wire::kAppOrigin;
}

}  // namespace lumetra::framework
