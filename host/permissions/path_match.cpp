/*
 * Normalises and matches file paths for the file-read scope. Patterns are normalised when built,
 * and matches tests an already-normalised path for equality or as a strict descendant of the
 * folder; NUL bytes and invalid UTF-8 match nothing.
 */
#include "host/permissions/path_match.h"

#include <vector>

namespace lumetra::permissions {

namespace {

bool isSeparator(char c) { return c == '/'; }

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      // Empty runs between separators are skipped, so "a//b/" yields "a" and "b".
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string normalise(std::string_view path, bool dropParents) {
  // A leading "/" survives: "/a/./b" becomes "/a/b"; "a/../b" stays unless parents are dropped,
  // giving "a/b".
  std::string result = !path.empty() && isSeparator(path[0]) ? "/" : "";
  bool first = true;
  for (std::string_view part : components(path)) {
    if (part == ".") continue;
    if (dropParents && part == "..") continue;
    if (!first) result += '/';
    result += part;
    first = false;
  }
  return result;
}

}  // namespace

std::string normalisePath(std::string_view path) { return normalise(path, false); }

std::string normalisePathDroppingParents(std::string_view path) { return normalise(path, true); }

bool hasParentComponent(std::string_view path) {
  for (std::string_view part : components(path)) {
    if (part == "..") return true;
  }
  return false;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      value = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong encodings (a value below the least its length allows), surrogates and
    // anything above 0x10FFFF.
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

PathPattern PathPattern::parse(std::string_view text) {
  std::string normalised = normalisePath(text);
  std::string_view view = normalised;
  // An empty folder later becomes prefix "/", so "**" matches absolute paths only.
  if (view == "**") return {"", true};
  if (view.ends_with("/**")) {
    std::string folder(view.substr(0, view.size() - 3));
    if (folder.empty() || folder == "/") folder = std::string(view.substr(0, view.size() - 2));
    return {std::move(folder), true};
  }
  return {std::move(normalised), false};
}

bool matches(const PathPattern& pattern, std::string_view path) {
  if (path.find('\0') != std::string_view::npos || !isValidUtf8(path)) return false;
  if (!pattern.beneath) return pattern.folder == path;
  std::string prefix = pattern.folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return path.size() > prefix.size() && path.starts_with(prefix);
}

}  // namespace lumetra::permissions
