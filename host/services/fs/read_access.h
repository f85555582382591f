#pragma once
// Which paths the whole-file read accepts, and the read itself.

#include "host/framework/platform.h"
#include "host/framework/result.h"
#include "host/permissions/path_match.h"
#include "host/permissions/permission_set.h"
#include "host/services/fs/allowed_paths.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::services::fs {

using FolderLookup = std::function<std::optional<std::string>(framework::BaseFolder)>;

// The base folder of a pattern variable ("$HOME" → Home); nothing for an unknown one.
std::optional<framework::BaseFolder> folderOfVariable(std::string_view variable);

// The base folder numbered as the page's bindings number them.
std::optional<framework::BaseFolder> baseFolderFromNumber(long long number);

// Folder patterns of scope entries, built afresh: each variable replaced by
// its folder's current location, ".." dropped, held as written and with the
// folder in canonical form. Entries whose folder cannot be looked up are skipped.
std::vector<permissions::PathPattern> buildFolderPatterns(const std::vector<permissions::ScopeEntry>& entries,
                                                          const FolderLookup& lookup);

// The requested path as matched: a symbolic link replaced by its target, an
// existing path by its canonical form, then normalised. Nothing when it can
// match nothing (unreadable link, no canonical form, a NUL byte).
std::optional<std::string> pathForMatching(const std::string& path);

struct ReadRequest {
  std::string path;                  // a path or a URL
  std::optional<long long> baseDir;  // a base folder number
};

struct AcceptedPath {
  std::string path;      // as the request gave it, after the URL and base folder steps
  std::string resolved;  // the form that matched
};

// Runs the acceptance steps; the failure texts are the page's.
framework::Result<AcceptedPath> acceptReadPath(const ReadRequest& request, const permissions::Scope& scope,
                                               const AllowedPaths& allowed, const FolderLookup& lookup);

// Reads an open file from where it stands, at most `checked` bytes (the size the
// open checked): to its end when it has shrunk, never past the size when it has
// grown. Failure texts name `shownPath`.
framework::Result<std::vector<std::uint8_t>> readToEnd(int fd, std::size_t checked, const std::string& shownPath);

}  // namespace lumetra::services::fs
