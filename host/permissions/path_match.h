#pragma once
// Path matching of the file-read scope. Paths are compared byte for byte, as
// this platform's file system names them: "/" is the only separator, letter
// case matters, and a trailing "**" matches everything beneath its folder (not
// the folder itself). Every other character, "\", "*", "?", "[" and "]"
// included, matches only itself.

#include <string>
#include <string_view>

namespace lumetra::permissions {

// Repeated separators and "." components dropped; "/" is the only separator.
std::string normalisePath(std::string_view path);

// normalisePath with every ".." component dropped as well.
std::string normalisePathDroppingParents(std::string_view path);

// True when one of the path's components (split at "/") is "..".
bool hasParentComponent(std::string_view path);

bool isValidUtf8(std::string_view text);

struct PathPattern {
  std::string folder;    // normalised
  bool beneath = false;  // true: "folder/**", everything beneath folder

  // A pattern from its text; a last component "**" makes it a "beneath" pattern.
  static PathPattern parse(std::string_view text);
  static PathPattern exactly(std::string_view path) { return {normalisePath(path), false}; }
  static PathPattern below(std::string_view folder) { return {normalisePath(folder), true}; }
};

// `path` must already be normalised. Invalid UTF-8 and NUL bytes match nothing.
bool matches(const PathPattern& pattern, std::string_view path);

}  // namespace lumetra::permissions
