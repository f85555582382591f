/*
 * Reads the read-path argument as a URL and turns a file-style URL into an absolute local path.
 * parseFileUrl splits off the scheme, host and path, and drops the fragment, query, user info and
 * port. pathFromUrl refuses foreign hosts, then percent-decodes the path and resolves its dot
 * segments.
 */
#include "host/services/fs/file_url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace lumetra::services::fs {

namespace {

// These are the special schemes of the WHATWG URL standard.
bool isSpecial(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> kSpecial = {"http", "https", "ws", "wss", "ftp", "file"};
  return std::find(kSpecial.begin(), kSpecial.end(), scheme) != kSpecial.end();
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two following characters that are both hex digits; otherwise it is kept as is.
    // Example: "%2F" gives 2*16+15 = 47, which is "/".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        result += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

// Splits a decoded "/a/b/../c" into resolved segments, as URL parsers do.
std::vector<std::string_view> resolvedSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  // Starts at 1 to skip the leading "/" that pathFromUrl guarantees. Because the loop runs while
  // start equals size, a trailing "/" yields a final empty segment.
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    // ".." at the root is dropped. A final ".." or "." leaves an empty last segment, so the result
    // ends in "/". Example: "/a/b/../c" gives a, c, and "/a/.." gives one empty segment, which
    // becomes "/".
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  return segments;
}

}  // namespace

std::optional<FileUrl> parseFileUrl(std::string_view text) {
  // A scheme must begin with a letter.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  std::size_t colon = 1;
  while (colon < text.size() && (std::isalnum(static_cast<unsigned char>(text[colon])) || text[colon] == '+' ||
                                 text[colon] == '-' || text[colon] == '.')) {
    ++colon;
  }
  // colon < 2 rejects a one-letter scheme, so "C:\x" stays a plain path.
  if (colon >= text.size() || text[colon] != ':' || colon < 2) return std::nullopt;

  FileUrl url;
  url.scheme = lower(text.substr(0, colon));
  std::string rest(text.substr(colon + 1));
  bool special = isSpecial(url.scheme);
  // Backslashes count as slashes only for special schemes.
  if (special) std::replace(rest.begin(), rest.end(), '\\', '/');
  // The fragment is cut before the query, so a "?" inside a fragment is ignored: "a#b?c" leaves
  // "a".
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));

  if (special && url.scheme != "file") {
    // Special schemes always carry a host; missing slashes are tolerated.
    std::size_t start = rest.find_first_not_of('/');
    // Example: "http:example.com" becomes "//example.com".
    rest = "//" + (start == std::string::npos ? std::string() : rest.substr(start));
  }
  if (rest.starts_with("//")) {
    std::size_t end = rest.find('/', 2);
    std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    std::string path = end == std::string::npos ? std::string() : rest.substr(end);
    if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // The port is dropped only when no "]" follows the last colon, so the colons inside "[::1]"
    // are kept.
    if (std::size_t portColon = authority.rfind(':');
        portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
      authority.erase(portColon);
    }
    if (special && url.scheme != "file" && authority.empty()) return std::nullopt;  // not a valid URL
    url.host = special ? lower(authority) : authority;
    // localhost and an empty host are then treated the same.
    if (url.scheme == "file" && url.host == "localhost") url.host.clear();
    if (!path.empty()) {
      url.path = path;
    } else if (special) {
      url.path = "/";
    }
  } else if (rest.starts_with("/")) {
    url.path = rest;
  } else if (url.scheme == "file") {
    // Example: "file:a/b" becomes "/a/b".
    url.path = "/" + rest;
  }
  return url;
}

std::optional<std::string> pathFromUrl(const FileUrl& url) {
  if (!url.path) return std::nullopt;
  // This platform has no network paths: a URL names a local file or nothing.
  if (!url.host.empty() && url.host != "localhost") return std::nullopt;
  // Decoded first, so that an encoded "/" or "." cannot hide a ".." from the resolution.
  std::string decoded = percentDecode(*url.path);
  // resolvedSegments needs the leading slash.
  if (!decoded.starts_with('/')) decoded.insert(0, "/");
  std::string result;
  for (std::string_view segment : resolvedSegments(decoded)) {
    result += '/';
    result += segment;
  }
  // No segments at all, as for "/..", gives the root.
  if (result.empty()) result = "/";
  return result;
}

}  // namespace lumetra::services::fs
