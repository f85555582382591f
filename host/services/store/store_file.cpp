/*
 * Reads, writes and moves aside store files on disk. readStoreFile opens without blocking, checks
 * the file's kind and size, and bounds its nesting before parsing. It names a fault for anything
 * that is not a JSON object. keepDamagedCopy renames such a file to a time-stamped name without
 * replacing another and prunes the oldest copies. writeStoreFile writes a uniquely named temporary
 * file, flushes it and renames it over the store. removeStaleTemporaryFiles clears temporaries
 * left by processes that no longer run.
 */
#include "host/services/store/store_file.h"

#include "host/common/utf8.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <tuple>
#include <vector>

namespace lumetra::services::store {

namespace {

using framework::describe;
using framework::Error;

// A write may accept fewer bytes than asked, so it loops until all are written and retries when
// interrupted.
std::optional<Error> writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{describe(errno)};
    }
    written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string temporaryPrefix(const std::filesystem::path& file) { return "." + file.filename().string() + ".tmp-"; }

std::filesystem::path temporaryName(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  // The pid keeps names apart across processes and the counter within one, for example
  // ".prefs.json.tmp-4120-0" and then "-1".
  std::string name = temporaryPrefix(file) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return file.parent_path() / name;
}

// Whether the process that named a temporary file "<prefix><pid>-<n>" may still be writing it.
bool writerMayBeAlive(std::string_view rest) {
  std::size_t dash = rest.find('-');
  std::string_view digits = rest.substr(0, dash);
  // At most nine digits, so the value fits in a long and a pid_t. A name that does not parse
  // counts as abandoned, and its file is removed.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
  if (pid == ::getpid()) return false;  // this run has no save under way when a store opens
  // Signal 0 only probes. Success, or EPERM for a process owned by another user, both mean the pid
  // is in use.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or synced is ignored, since the rename has already happened.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void removeStaleTemporaryFiles(const std::filesystem::path& file) {
  const std::string prefix = temporaryPrefix(file);
  std::error_code error;
  // A bare file name has an empty parent, so the current folder is listed.
  std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || writerMayBeAlive(std::string_view(name).substr(prefix.size()))) continue;
    std::error_code ignored;
    // Only regular files are removed, so a folder bearing the prefix stays.
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

namespace {

// Reads the whole file, but no more than the limit and one byte; the error text, if any.
std::optional<std::string> readAtMost(int fd, std::size_t limit, std::string& text) {
  char buffer[1 << 16];
  // Reading goes on while the text is no longer than the limit. A file that grew past its checked
  // size therefore yields at least limit + 1 bytes, and the caller sees it is too large.
  while (text.size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return describe(errno);
    }
    if (n == 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::string tooLargeFault() { return std::string("larger than ") + kMaxStoreBytesText; }

}  // namespace

bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // A backslash skips the next character, so an escaped quote does not end the string and
      // brackets inside strings are not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first level that is too deep. "[[[1]]]" with limit 2 gives true at the third
      // bracket.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

int nestingOf(const nlohmann::json& value) {
  int deepest = 0;
  // An explicit stack replaces recursion, so a deep value cannot exhaust the call stack. {"a":[1]}
  // gives 1 for the object and 2 for the array.
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [item, depth] = pending.back();
    pending.pop_back();
    if (!item->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *item) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

StoreFileRead readStoreFile(const std::filesystem::path& file) {
  // Not blocking: a pipe in the file's place must not hold up the start.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file, or a path through something that is not a folder, is an empty store with no
    // fault, so nothing is moved aside.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {.fault = "cannot be read: " + describe(errno)};
  }
  std::string text;
  struct stat info {};
  std::optional<std::string> failure;
  if (::fstat(fd, &info) != 0) {
    failure = "cannot be read: " + describe(errno);
  } else if (!S_ISREG(info.st_mode)) {
    failure = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file";
  } else if (static_cast<std::uintmax_t>(info.st_size) > kMaxStoreBytes) {
    failure = tooLargeFault();
  } else if (auto error = readAtMost(fd, kMaxStoreBytes, text)) {
    failure = "cannot be read: " + *error;
  }
  ::close(fd);
  if (failure) return {.fault = failure};
  // The file may have grown between fstat and the read, so the size is checked again on the text.
  if (text.size() > kMaxStoreBytes) return {.fault = tooLargeFault()};
  // Nesting is bounded before the parser runs, so the parser never sees input deeper than the
  // limit.
  if (nestsDeeperThan(text, kMaxStoreDepth)) {
    return {.fault = "nested deeper than " + std::to_string(kMaxStoreDepth) + " levels"};
  }
  nlohmann::json data = nlohmann::json::parse(text, nullptr, false);
  // Parsing without exceptions gives a discarded value on failure. Text that a lossy UTF-8
  // conversion would change is reported as not UTF-8, anything else as not JSON.
  if (data.is_discarded()) return {.fault = common::utf8Lossy(text) == text ? "not JSON" : "not UTF-8 text"};
  if (!data.is_object()) return {.fault = "not a JSON object"};
  return {.data = std::move(data)};
}

namespace {

std::string damagedPrefix(const std::filesystem::path& file) { return file.filename().string() + ".damaged-"; }

// The order of a copy's name after the prefix ("20261216T071500" or "20261216T071500-2"), or
// nothing when the name is not one of ours.
std::optional<std::pair<std::string, unsigned long>> damagedOrder(std::string_view rest) {
  constexpr std::size_t kStamp = 15;
  // The stamp is 15 characters: eight digits, 'T' at index 8, then six digits.
  if (rest.size() < kStamp || rest[8] != 'T') return std::nullopt;
  for (std::size_t i = 0; i < kStamp; ++i) {
    if (i != 8 && (rest[i] < '0' || rest[i] > '9')) return std::nullopt;
  }
  std::string_view suffix = rest.substr(kStamp);
  // The first copy of a second has no suffix and gets order 1, ahead of "-2".
  if (suffix.empty()) return std::pair{std::string(rest), 1UL};
  // The suffix is a dash and one to five digits, which bounds the stoul.
  if (suffix.size() < 2 || suffix.size() > 6 || suffix[0] != '-' ||
      suffix.substr(1).find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::pair{std::string(rest.substr(0, kStamp)), std::stoul(std::string(suffix.substr(1)))};
}

// rename() that never replaces `to`; false with errno EEXIST when `to` exists.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel refuses the rename in one step when the target exists.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only a missing flag or system call falls back, and other errors, EEXIST included, are returned
  // as they are.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: check first (only this process names copies here).
  if (::access(to.c_str(), F_OK) == 0 || errno != ENOENT) {
    // A target that exists or cannot be checked is reported as taken, so the caller tries the next
    // name.
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void removeOldDamagedCopies(const std::filesystem::path& file) {
  const std::string prefix = damagedPrefix(file);
  std::vector<std::tuple<std::string, unsigned long, std::filesystem::path>> copies;
  std::error_code error;
  std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (auto order = damagedOrder(std::string_view(name).substr(prefix.size()))) {
      copies.emplace_back(order->first, order->second, it->path());
    }
  }
  // Nothing is removed while the count is at or under the kept number.
  if (copies.size() <= kKeptDamagedCopies) return;
  // Tuples sort by stamp text, whose fixed-width digits order by time, and then by suffix number,
  // so the oldest come first. With five copies, the first two are removed.
  std::sort(copies.begin(), copies.end());
  for (std::size_t i = 0; i + kKeptDamagedCopies < copies.size(); ++i) {
    std::error_code ignored;
    std::filesystem::remove(std::get<2>(copies[i]), ignored);  // a folder that is not empty stays
  }
}

}  // namespace

framework::Result<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& file, std::time_t now) {
  std::tm utc{};
  char stamp[32];
  // strftime must give exactly 15 characters. Any other length, such as a year of five digits,
  // fails.
  if (!::gmtime_r(&now, &utc) || std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc) != 15) {
    return Error{"the time cannot be written as a date"};
  }
  const std::string base = file.string() + ".damaged-" + stamp;
  // Up to 999 names are tried for one second: the bare stamp, then "-2" through "-999".
  for (unsigned n = 1; n < 1000; ++n) {
    std::filesystem::path copy = n == 1 ? base : base + "-" + std::to_string(n);
    if (renameWithoutReplacing(file, copy)) {
      removeOldDamagedCopies(file);
      return copy;
    }
    // Any error other than a taken name ends the attempt, and the file stays where it is.
    if (errno != EEXIST) return Error{describe(errno)};
  }
  return Error{"every name for a copy of this second is taken"};
}

std::optional<Error> writeStoreFile(const std::filesystem::path& file, const nlohmann::json& data) {
  std::error_code error;
  std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    // Missing folders are created, parents included.
    std::filesystem::create_directories(folder, error);
    if (error) return Error{error.message()};
  }
  // Renaming would replace a read-only file; keep the owner's choice.
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) return Error{describe(errno)};

  // Indented by two spaces, with non-ASCII text left as it is and invalid UTF-8 in strings
  // replaced rather than thrown on.
  std::string text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > kMaxStoreBytes) {
    return Error{std::string("the store would be larger than ") + kMaxStoreBytesText + ", the limit of a store file"};
  }
  std::filesystem::path temporary = temporaryName(file);
  // O_EXCL fails when the name exists, so another writer's temporary file is never opened.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error{describe(errno)};
  std::optional<Error> failure = writeAll(fd, text);
  if (!failure && ::fsync(fd) != 0) failure = Error{describe(errno)};
  // close can report a late write error, so its result counts unless an earlier failure is already
  // held.
  if (::close(fd) != 0 && !failure) failure = Error{describe(errno)};
  // A rename within one folder replaces the store in one step, so readers see the old file or the
  // new one whole.
  if (!failure && ::rename(temporary.c_str(), file.c_str()) != 0) failure = Error{describe(errno)};
  // On any failure the temporary file is unlinked, so it does not linger beside the store.
  if (failure) {
    ::unlink(temporary.c_str());
    return failure;
  }
  // Syncing the folder makes the rename itself durable.
  syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  return std::nullopt;
}

}  // namespace lumetra::services::store
