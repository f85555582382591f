// Path normalising and matching, label patterns and read-path URLs over
// arbitrary strings. The input is "<pattern>\n<path>"; without a newline both
// are the whole input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/permissions/admission.h"
#include "host/permissions/path_match.h"
#include "host/services/fs/file_url.h"

namespace {

using namespace lumetra::permissions;
using lumetra::services::fs::FileUrl;
using lumetra::services::fs::parseFileUrl;
using lumetra::services::fs::pathFromUrl;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool usable(std::string_view path) { return path.find('\0') == std::string_view::npos && isValidUtf8(path); }

void checkNormalised(std::string_view text) {
  std::string normal = normalisePath(text);
  if (normalisePath(normal) != normal) fail("normalisePath is not idempotent", text);
  if (normal.find("//") != std::string::npos) fail("a repeated separator survived normalising", text);

  std::string dropped = normalisePathDroppingParents(text);
  if (hasParentComponent(dropped)) fail("a \"..\" survived normalisePathDroppingParents", text);

  // An absolute folder's beneath pattern matches a child, not the folder.
  if (usable(normal) && !text.empty() && text[0] == '/' && !hasParentComponent(text)) {
    std::string child = normalisePath(std::string(text) + "/child");
    if (!matches(PathPattern::below(text), child)) fail("a folder pattern misses a child", text);
    if (matches(PathPattern::below(text), normal)) fail("a folder pattern matches the folder itself", text);
  }
}

void checkUrl(std::string_view text) {
  std::optional<FileUrl> url = parseFileUrl(text);
  if (!url) return;
  // Never relative: a relative path would be joined to a base folder.
  std::optional<std::string> path = pathFromUrl(*url);
  if (path && !path->starts_with('/')) fail("a path from a URL is not absolute", text);
  // Decoded before resolving: no ".." is left to lead out of a checked folder.
  if (path && hasParentComponent(*path)) fail("a \"..\" survived a URL's resolution", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view pattern = input.substr(0, newline);
  std::string_view path = newline == std::string_view::npos ? input : input.substr(newline + 1);

  checkNormalised(input);
  checkNormalised(path);
  checkUrl(input);
  checkUrl(path);

  (void)matches(PathPattern::parse(pattern), normalisePath(path));
  // Byte-exact: an exact entry matches only its own spelling.
  if (matches(PathPattern::exactly(pattern), normalisePath(path)) && normalisePath(pattern) != normalisePath(path)) {
    fail("an exact entry matched another spelling", input);
  }
  (void)labelMatches(pattern, path);
  return 0;
}
