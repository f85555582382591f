#pragma once
// The read path argument: a URL when it parses as one with a scheme longer
// than one character (so "C:\x" stays a plain path), otherwise a plain path.

#include <optional>
#include <string>
#include <string_view>

namespace lumetra::services::fs {

struct FileUrl {
  std::string scheme;               // lower case
  std::string host;                 // empty when the URL has none
  std::optional<std::string> path;  // the path part, "/" first; nothing for an opaque URL
};

// Nothing when the text is not a URL of that kind.
std::optional<FileUrl> parseFileUrl(std::string_view text);

// The path the URL names: the local path for an empty or "localhost" host;
// nothing for any other host (there are no network paths here). The path is
// percent-decoded first, then its "." and ".." segments are resolved.
std::optional<std::string> pathFromUrl(const FileUrl& url);

}  // namespace lumetra::services::fs
