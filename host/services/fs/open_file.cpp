#include "host/services/fs/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "host/permissions/admission.h"
#include "host/services/fs/fs_service.h"

namespace lumetra::services::fs {

namespace {
constexpr std::string_view kReadCommand = "fs.readFile";
}

FileDescriptor::~FileDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.release();
  }
  return *this;
}

framework::Result<FileDescriptor> openAcceptedFile(const AcceptedPath& accepted) {
  std::error_code error;
  const std::string& openPath = std::filesystem::exists(accepted.path, error) ? accepted.resolved : accepted.path;
  int fd = ::open(openPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return framework::Error{"failed to open file at path: " + accepted.path +
                            " with error: " + std::error_code(errno, std::system_category()).message()};
  }
  return FileDescriptor(fd);
}

framework::Result<OpenedFile> openFileForCaller(const permissions::PermissionSet& permissions,
                                                std::string_view localOrigin, const FsService& files,
                                                const framework::Caller& caller, const std::string& path) {
  permissions::Requester requester{caller.windowLabel, {}, caller.origin, localOrigin};
  permissions::Admission admission = permissions::admitRequest(permissions, kReadCommand, requester);
  if (!admission.admitted) return framework::Error{permissions::notAllowedText(kReadCommand)};
  auto accepted = files.accept(ReadRequest{path, std::nullopt}, admission.scopes);
  if (!accepted) return framework::Error{accepted.error()};
  auto opened = openAcceptedFile(*accepted);
  if (!opened) return framework::Error{opened.error()};
  return OpenedFile{std::move(*opened), accepted->path};
}

}  // namespace lumetra::services::fs
