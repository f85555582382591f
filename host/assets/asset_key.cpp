/*
 * Turns a request path into a table key. A Windows drive or share prefix is kept in front, and a
 * path without one is made rooted. Empty and "." components are dropped, and the rest are joined
 * with '/'.
 */
#include "host/assets/asset_key.h"

#include <vector>

namespace lumetra::assets {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of a leading "X:" drive or "\\server\share" prefix, or 0.
std::size_t prefixLength(std::string_view path) {
  if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') return 2;
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    std::size_t serverEnd = path.find_first_of("/\\", 2);
    // A server name that is empty or has no separator after it means no share prefix, so the whole
    // path is handled as an ordinary path.
    if (serverEnd == std::string_view::npos || serverEnd == 2) return 0;
    std::size_t shareEnd = path.find_first_of("/\\", serverEnd + 1);
    if (shareEnd == std::string_view::npos) shareEnd = path.size();
    if (shareEnd == serverEnd + 1) return 0;
    return shareEnd;
  }
  return 0;
}

}  // namespace

std::string assetKeyFromPath(std::string_view path) {
  std::size_t prefix = prefixLength(path);
  std::string_view rest = path.substr(prefix);
  bool hasRoot = !rest.empty() && isSeparator(rest.front());

  std::string key(path.substr(0, prefix));
  // A prefix with no root stays unrooted: "C:x" becomes "C:x", while "x" becomes "/x".
  if (hasRoot || prefix == 0) key += '/';

  std::size_t pos = 0;
  // Using <= also handles the component after the last separator; pos = end + 1 then passes size
  // and ends the loop.
  while (pos <= rest.size()) {
    std::size_t end = pos;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    if (!component.empty() && component != ".") {
      key += component;
      key += '/';
    }
    pos = end + 1;
  }

  // The separator after the last component goes; a bare prefix keeps all of itself.
  if (key != "/" && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace lumetra::assets
