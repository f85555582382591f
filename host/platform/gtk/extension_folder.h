#pragma once
// Where the executable finds its web-process extension: from its own place only,
// never from the current folder or the environment.

#include <optional>
#include <string>
#include <vector>

namespace lumetra::platform::gtk {

// The extension's file name, e.g. "lumetra-read-extension.so".
extern const char* const kWebExtensionFile;

// The folders that may hold the extension, in order, for an executable at
// `executable`: installed, <its folder>/../lib/<app>/web-extensions; in the
// build tree, <its folder>/web-extensions. None for a relative path.
std::vector<std::string> webExtensionsCandidates(const std::string& executable);

// The first candidate that holds the extension's file, or none.
std::optional<std::string> webExtensionsFolderOf(const std::string& executable);

// The same for this process's own executable (/proc/self/exe); warns on stderr
// when there is none.
std::optional<std::string> webExtensionsFolder();

}  // namespace lumetra::platform::gtk
