#pragma once
// The file service's allowed set: files picked in the open-file dialog and
// files or folders dropped onto the window during this run. In memory only;
// entries are only ever added. Safe to use from any thread.

#include "host/permissions/path_match.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::services::fs {

class AllowedPaths {
 public:
  // Exactly this file: its written form and its canonical form (of the
  // longest existing part when it is missing).
  void addFile(std::string_view path);
  // The folder and everything beneath it, in the same forms.
  void addFolder(std::string_view path);

  // `path` normalised as for matching.
  bool matches(std::string_view path) const;

 private:
  void add(std::string_view path, bool withEverythingBeneath);

  mutable std::mutex m_mutex;
  std::vector<permissions::PathPattern> m_patterns;
};

}  // namespace lumetra::services::fs
