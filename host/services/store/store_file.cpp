#include "host/services/store/store_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

namespace lumetra::services::store {

namespace {

using framework::describe;
using framework::Error;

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
  std::string name = temporaryPrefix(file) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return file.parent_path() / name;
}

// Whether the process that named a temporary file "<prefix><pid>-<n>" may still be writing it.
bool writerMayBeAlive(std::string_view rest) {
  std::size_t dash = rest.find('-');
  std::string_view digits = rest.substr(0, dash);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
  if (pid == ::getpid()) return false;  // this run has no save under way when a store opens
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void removeStaleTemporaryFiles(const std::filesystem::path& file) {
  const std::string prefix = temporaryPrefix(file);
  std::error_code error;
  std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || writerMayBeAlive(std::string_view(name).substr(prefix.size()))) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

nlohmann::json readStoreFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  std::stringstream buffer;
  buffer << in.rdbuf();
  nlohmann::json data = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) return nlohmann::json::object();
  return data;
}

std::optional<Error> writeStoreFile(const std::filesystem::path& file, const nlohmann::json& data) {
  std::error_code error;
  std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) return Error{error.message()};
  }
  // Renaming would replace a read-only file; keep the owner's choice.
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) return Error{describe(errno)};

  std::string text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::filesystem::path temporary = temporaryName(file);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error{describe(errno)};
  std::optional<Error> failure = writeAll(fd, text);
  if (!failure && ::fsync(fd) != 0) failure = Error{describe(errno)};
  if (::close(fd) != 0 && !failure) failure = Error{describe(errno)};
  if (!failure && ::rename(temporary.c_str(), file.c_str()) != 0) failure = Error{describe(errno)};
  if (failure) {
    ::unlink(temporary.c_str());
    return failure;
  }
  syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  return std::nullopt;
}

}  // namespace lumetra::services::store
