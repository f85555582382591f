/*
 * Makes a throwaway HOME under the system temporary folder for one launch, and builds the
 * environment that points a program at it. The constructor lays out the XDG folders and writes a
 * user-dirs.dirs that names them; the destructor removes the whole folder. environment copies this
 * process's variables, drops those it replaces, and appends its own values.
 */
#include "bench/window/user_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

// The process's own environment list, as POSIX defines it, which environment copies entry by
// entry.
extern char** environ;

namespace lumetra::bench {
namespace {

namespace fs = std::filesystem;

// Each pair is an XDG key and a folder name. The same table both creates the folders and writes
// their entries, so the two always agree.
constexpr std::pair<const char*, const char*> kUserDirs[] = {
    {"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
    {"MUSIC", "Music"},     {"PICTURES", "Pictures"},   {"VIDEOS", "Videos"},
};

}  // namespace

UserHome::UserHome() {
  std::string pattern = (fs::temp_directory_path() / "lumetra-bench-XXXXXX").string();
  // mkdtemp replaces the trailing X characters in place, which is why the pattern is a mutable
  // string.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary HOME");
  m_home = pattern;
  fs::path home(m_home);
  for (const auto& [key, dir] : kUserDirs) fs::create_directory(home / dir);
  fs::create_directories(home / ".config");
  fs::create_directories(home / ".local/share");
  fs::create_directory(home / "run");
  // Owner-only, as XDG_RUNTIME_DIR is expected to be.
  fs::permissions(home / "run", fs::perms::owner_all);
  std::ofstream dirs(home / ".config/user-dirs.dirs");
  for (const auto& [key, dir] : kUserDirs) dirs << "XDG_" << key << "_DIR=\"$HOME/" << dir << "\"\n";
}

UserHome::~UserHome() {
  std::error_code ignored;
  // Errors are swallowed, so the destructor never throws.
  fs::remove_all(m_home, ignored);
}

std::vector<std::string> UserHome::environment(const std::string& display) const {
  const std::vector<std::pair<std::string, std::string>> replaced = {
      {"HOME", m_home},
      {"XDG_CONFIG_HOME", m_home + "/.config"},
      {"XDG_DATA_HOME", m_home + "/.local/share"},
      {"XDG_CACHE_HOME", m_home + "/.cache"},
      {"XDG_RUNTIME_DIR", m_home + "/run"},
      {"DISPLAY", display},
      {"NO_AT_BRIDGE", "1"},
      {"GTK_A11Y", "none"},
  };
  std::vector<std::string> env;
  for (char** it = environ; *it; ++it) {
    std::string_view entry(*it);
    // A name is the text before the first '='; an entry without one counts whole as its name.
    // HOME=/x is dropped and replaced; PATH=/bin is kept.
    std::string_view name = entry.substr(0, entry.find('='));
    bool kept = true;
    for (const auto& [key, value] : replaced) kept = kept && name != key;
    if (kept) env.emplace_back(entry);
  }
  // The replacements are appended after every same-named entry is dropped, so each appears exactly
  // once.
  for (const auto& [key, value] : replaced) env.push_back(key + "=" + value);
  return env;
}

}  // namespace lumetra::bench
