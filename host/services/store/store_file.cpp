#include "host/services/store/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lumetra::services::store {

namespace {

std::string describe(int error) { return std::error_code(error, std::system_category()).message(); }

std::optional<std::string> writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return describe(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::filesystem::path temporaryName(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
  return file.parent_path() / name;
}

void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

nlohmann::json readStoreFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  std::stringstream buffer;
  buffer << in.rdbuf();
  nlohmann::json data = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) return nlohmann::json::object();
  return data;
}

std::optional<std::string> writeStoreFile(const std::filesystem::path& file, const nlohmann::json& data) {
  std::error_code error;
  std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) return error.message();
  }
  // Renaming would replace a read-only file; keep the owner's choice.
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) return describe(errno);

  std::string text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::filesystem::path temporary = temporaryName(file);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return describe(errno);
  std::optional<std::string> failure = writeAll(fd, text);
  if (!failure && ::fsync(fd) != 0) failure = describe(errno);
  if (::close(fd) != 0 && !failure) failure = describe(errno);
  if (!failure && ::rename(temporary.c_str(), file.c_str()) != 0) failure = describe(errno);
  if (failure) {
    ::unlink(temporary.c_str());
    return failure;
  }
  syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  return std::nullopt;
}

}  // namespace lumetra::services::store
