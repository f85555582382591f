/*
 * Decides whether a whole-file read may open a requested path, and reads the opened file.
 * acceptReadPath turns a file URL or plain path into a local path and joins a relative one to a
 * numbered base folder. pathForMatching then gives the form that patterns are checked against.
 * Deny patterns from buildFolderPatterns are checked first, then the AllowedPaths set, then the
 * allow patterns, so a deny entry wins over every allow. readToEnd fills a buffer capped by both
 * the checked size and kMaxWholeFileRead.
 */
#include "host/services/fs/read_access.h"

#include "host/services/fs/file_url.h"
#include "host/services/fs/read_limit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace lumetra::services::fs {

namespace {

using framework::BaseFolder;
using framework::describe;
using framework::Error;
using permissions::PathPattern;

constexpr std::string_view kTraversalText =
    "invalid args `path` for command `fs.readFile`: cannot traverse directory, rewrite the path without the use "
    "of `../`";

bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

const std::string kNulText = wire::invalidArgsText("path", wire::kReadFileCommand, wire::kNulInPath);

}  // namespace

// Only these seven spellings are known, and the match is exact and case-sensitive, so "$home"
// gives nothing.
std::optional<BaseFolder> folderOfVariable(std::string_view variable) {
  if (variable == "$HOME") return BaseFolder::Home;
  if (variable == "$DESKTOP") return BaseFolder::Desktop;
  if (variable == "$DOCUMENT") return BaseFolder::Document;
  if (variable == "$DOWNLOAD") return BaseFolder::Download;
  if (variable == "$AUDIO") return BaseFolder::Audio;
  if (variable == "$VIDEO") return BaseFolder::Video;
  if (variable == "$PICTURE") return BaseFolder::Picture;
  return std::nullopt;
}

// Compares the number with each enumerator's underlying value, so any other number, negative ones
// included, gives nothing.
std::optional<BaseFolder> baseFolderFromNumber(long long number) {
  for (BaseFolder folder : {BaseFolder::Audio, BaseFolder::Document, BaseFolder::Download, BaseFolder::Picture,
                            BaseFolder::Video, BaseFolder::Desktop, BaseFolder::Home}) {
    if (static_cast<long long>(folder) == number) return folder;
  }
  return std::nullopt;
}

std::vector<PathPattern> buildFolderPatterns(const std::vector<permissions::ScopeEntry>& entries,
                                             const FolderLookup& lookup) {
  std::vector<PathPattern> patterns;
  for (const permissions::ScopeEntry& entry : entries) {
    std::string_view text = entry.path;
    std::optional<std::string> folder;
    std::string_view rest = text;
    // Only a leading variable is replaced, and it runs to the first slash or to the end. For
    // "$HOME/docs" with Home at "/home/u", the pattern text becomes "/home/u/docs".
    if (text.starts_with("$")) {
      std::size_t end = text.find('/');
      std::optional<BaseFolder> base = folderOfVariable(text.substr(0, end));
      // The entry is dropped, not kept unexpanded, when the variable is unknown or its folder is
      // missing or empty, so it can neither allow nor deny anything.
      if (!base || !(folder = lookup(*base)) || folder->empty()) continue;
      rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    PathPattern written =
        PathPattern::parse(permissions::normalisePathDroppingParents((folder ? *folder : "") + std::string(rest)));
    patterns.push_back(written);
    // The checked path is in canonical form, so a folder reached through a link needs a second
    // pattern. For Home at "/home/u" that is canonically "/data/u", the pattern "/data/u/docs" is
    // added. It is skipped when both parse alike.
    if (folder) {
      std::error_code error;
      std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::path(*folder), error);
      if (!error) {
        PathPattern real =
            PathPattern::parse(permissions::normalisePathDroppingParents(canonical.string() + std::string(rest)));
        if (real.folder != written.folder || real.beneath != written.beneath) patterns.push_back(real);
      }
    }
  }
  return patterns;
}

std::optional<std::string> pathForMatching(const std::string& path) {
  // A NUL would cut the name short at the system call, so such a path matches nothing.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  namespace fs = std::filesystem;
  fs::path current(path);
  std::error_code error;
  // Only one link level is read by hand, and a relative target is taken from the link's own
  // folder. The canonical step below resolves further links when the target exists.
  if (fs::is_symlink(fs::symlink_status(current, error))) {
    fs::path target = fs::read_symlink(current, error);
    if (error) return std::nullopt;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  error.clear();
  // A path that does not exist keeps its lexical form, so it can still be matched and later fail
  // at the open.
  if (fs::exists(current, error)) {
    current = fs::canonical(current, error);
    if (error) return std::nullopt;
  }
  return permissions::normalisePath(current.string());
}

framework::Result<AcceptedPath> acceptReadPath(const ReadRequest& request, const permissions::Scope& scope,
                                               const AllowedPaths& allowed, const FolderLookup& lookup) {
  if (request.path.find('\0') != std::string::npos) return Error{std::string(kNulText)};
  std::string path;
  if (std::optional<FileUrl> url = parseFileUrl(request.path)) {
    std::optional<std::string> local = pathFromUrl(*url);
    if (!local) return Error{"URL is not a valid path"};
    // An encoded NUL, like a plain one, names no file.
    if (local->find('\0') != std::string::npos) return Error{std::string(kNulText)};
    path = std::move(*local);
  } else {
    // A plain path with a ".." component is refused outright rather than normalised.
    if (permissions::hasParentComponent(request.path)) return Error{std::string(kTraversalText)};
    path = request.path;
  }

  if (request.baseDir) {
    std::optional<BaseFolder> base = baseFolderFromNumber(*request.baseDir);
    if (!base) return Error{"unknown base directory: " + std::to_string(*request.baseDir)};
    std::optional<std::string> folder = lookup(*base);
    if (!folder) return Error{"cannot determine base directory " + std::to_string(*request.baseDir)};
    // An absolute path ignores the base folder, but the folder must still be found or the request
    // fails.
    if (!isAbsolute(path)) path = *folder + "/" + path;
  }

  std::optional<std::string> resolved = pathForMatching(path);
  // The failure text names the path after the URL and base folder steps, not the resolved form.
  auto refused = [&] { return Error{"forbidden path: " + path}; };
  if (!resolved) return refused();

  // Patterns are rebuilt on each request, so a base folder that has moved is seen at once.
  std::vector<PathPattern> denied = buildFolderPatterns(scope.deny, lookup);
  if (std::any_of(denied.begin(), denied.end(),
                  [&](const PathPattern& p) { return permissions::matches(p, *resolved); })) {
    return refused();
  }
  if (allowed.matches(*resolved)) return AcceptedPath{path, *resolved};
  // Allow patterns are built only when the AllowedPaths set has not already matched.
  std::vector<PathPattern> folders = buildFolderPatterns(scope.allow, lookup);
  if (std::any_of(folders.begin(), folders.end(),
                  [&](const PathPattern& p) { return permissions::matches(p, *resolved); })) {
    return AcceptedPath{path, *resolved};
  }
  return refused();
}

framework::Result<std::vector<std::uint8_t>> readToEnd(int fd, std::size_t checked, const std::string& shownPath) {
  // The buffer is sized up front to the smaller of the checked size and the limit. A file checked
  // at 10 bytes that has since grown to 20 still gives 10.
  std::vector<std::uint8_t> data(std::min(checked, kMaxWholeFileRead));
  std::size_t filled = 0;
  while (filled < data.size()) {
    ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
    // End of file before the buffer is full means the file shrank, and the resize below trims the
    // unused tail.
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried, and any other error ends the read with the path
      // named in the text.
      if (errno == EINTR) continue;
      return Error{wire::readFailureText(shownPath, describe(errno))};
    }
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

}  // namespace lumetra::services::fs
