/*
 * Keeps the patterns the file service allows beyond its scopes, all behind one mutex. add stores
 * the normalised written form of a path and, when weakly_canonical succeeds, its canonical form
 * too. matches then tests a path against every stored pattern.
 */
#include "host/services/fs/allowed_paths.h"

#include <algorithm>
#include <filesystem>

namespace lumetra::services::fs {

using permissions::PathPattern;

void AllowedPaths::addFile(std::string_view path) { add(path, false); }

void AllowedPaths::addFolder(std::string_view path) { add(path, true); }

void AllowedPaths::add(std::string_view path, bool withEverythingBeneath) {
  // Both forms are kept, so a request matches whether it names the path as written or as resolved.
  std::vector<std::string> forms{permissions::normalisePath(path)};
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  if (!error) forms.push_back(permissions::normalisePath(canonical.string()));

  std::lock_guard lock(m_mutex);
  auto addPattern = [this](PathPattern pattern) {
    // Patterns equal in folder and beneath flag are skipped, so adding the same path twice leaves
    // the list unchanged.
    auto same = [&](const PathPattern& p) { return p.folder == pattern.folder && p.beneath == pattern.beneath; };
    if (std::none_of(m_patterns.begin(), m_patterns.end(), same)) m_patterns.push_back(std::move(pattern));
  };
  for (const std::string& form : forms) {
    addPattern({form, false});
    // A folder gets both the exact pattern and the beneath pattern.
    if (withEverythingBeneath) addPattern({form, true});
  }
}

bool AllowedPaths::matches(std::string_view path) const {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_patterns.begin(), m_patterns.end(),
                     [path](const PathPattern& pattern) { return permissions::matches(pattern, path); });
}

}  // namespace lumetra::services::fs
