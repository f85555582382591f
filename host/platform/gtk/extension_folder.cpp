/*
 * Finds the folder of the web-process extension by looking only next to the running executable.
 * webExtensionsCandidates builds the installed and build-tree folders from an absolute executable
 * path, webExtensionsFolderOf takes the first one holding the extension file, and
 * webExtensionsFolder applies that to /proc/self/exe and warns with every folder tried.
 */
#include "host/platform/gtk/extension_folder.h"

#include <glib.h>

namespace lumetra::platform::gtk {

const char* const kWebExtensionFile = LUMETRA_WEB_EXTENSION_FILE;

std::vector<std::string> webExtensionsCandidates(const std::string& executable) {
  // A relative path would be read against the current folder.
  if (!g_path_is_absolute(executable.c_str())) return {};
  g_autofree char* folder = g_path_get_dirname(executable.c_str());
  g_autofree char* installed = g_build_filename(folder, "..", LUMETRA_INSTALL_EXTENSIONS_DIR, nullptr);
  g_autofree char* built = g_build_filename(folder, LUMETRA_BUILD_EXTENSIONS_DIR, nullptr);
  // Resolves the ".." so the folder returned and named in warnings has no parent step in it; the
  // build-tree path needs no such step.
  g_autofree char* canonical = g_canonicalize_filename(installed, nullptr);
  return {canonical, built};
}

std::optional<std::string> webExtensionsFolderOf(const std::string& executable) {
  for (const std::string& folder : webExtensionsCandidates(executable)) {
    g_autofree char* file = g_build_filename(folder.c_str(), kWebExtensionFile, nullptr);
    // Only a regular file counts; a directory or missing entry with that name moves on to the next
    // candidate.
    if (g_file_test(file, G_FILE_TEST_IS_REGULAR)) return folder;
  }
  return std::nullopt;
}

// The page says so in its window; the warning names the file and where it was looked for.
std::optional<std::string> webExtensionsFolder() {
  // NULL when the link cannot be read; the result is freed at scope exit.
  g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
  if (!executable) {
    g_warning("web-process extension %s not looked for: /proc/self/exe cannot be read", kWebExtensionFile);
    return std::nullopt;
  }
  std::optional<std::string> folder = webExtensionsFolderOf(executable);
  if (!folder) {
    std::string looked;
    for (const std::string& candidate : webExtensionsCandidates(executable)) {
      // Joins the candidates with ", ", so two folders read as "installed, built" in that order.
      looked += (looked.empty() ? "" : ", ") + candidate;
    }
    g_warning("web-process extension %s not found in %s: the page cannot reach the host", kWebExtensionFile,
              looked.c_str());
  }
  return folder;
}

}  // namespace lumetra::platform::gtk
