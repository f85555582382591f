/*
 * Opens an accepted read path without following symbolic links, and lets it through only as a
 * regular file within the whole-file size limit. openWithoutLinks tries openat2 with link
 * resolution refused, and otherwise walks the path one component at a time with O_NOFOLLOW.
 * openFileForCaller chains admission, acceptance and the open for one caller. FileDescriptor owns
 * each resulting descriptor and closes it.
 */
#include "host/services/fs/open_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/permissions/admission.h"
#include "host/services/fs/fs_service.h"
#include "host/services/fs/read_limit.h"

namespace lumetra::services::fs {

namespace {
constexpr std::string_view kReadCommand = "fs.readFile";
}

FileDescriptor::~FileDescriptor() {
  // -1 means no descriptor is owned.
  if (m_fd >= 0) ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // The self-move check keeps the descriptor from being closed and then taken back.
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.release();
  }
  return *this;
}

namespace {

using framework::describe;

// O_NONBLOCK: opening a FIFO must not wait for a writer.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens `path` without following a symbolic link in any component; -1 and errno on failure.
int openWithoutLinks(const std::string& path) {
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  // Only ENOSYS or EPERM fall back to the walk; any other failure, including ELOOP for a link, is
  // returned as it is.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return openByComponentWalk(path);  // no openat2 here
}

}  // namespace

int openByComponentWalk(const std::string& path) {
  const int kFlags = kOpenFlags;
  bool absolute = path.starts_with('/');
  // The walk starts from the root or the working folder, as an O_PATH descriptor.
  int folder = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  std::size_t start = 0;
  for (;;) {
    while (start < path.size() && path[start] == '/') ++start;
    std::size_t end = path.find('/', start);
    std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Trailing slashes make a component the last one: in "/a/b/", "b" is last.
    bool last = end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos;
    // An empty name, as for "/", opens the current folder descriptor itself.
    const char* component = name.empty() ? "." : name.c_str();
    // Middle components open as directory-only O_PATH descriptors, and the last opens with the
    // read flags. O_NOFOLLOW applies to both.
    int next = ::openat(folder, component, last ? kFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    struct stat kind {};
    // A link in a middle component fails here with ENOTDIR, and fstatat tells it apart from a
    // plain file.
    if (next < 0 && saved == ENOTDIR && ::fstatat(folder, component, &kind, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(kind.st_mode)) {
      saved = ELOOP;  // as openat2 reports a link
    }
    ::close(folder);
    // errno is restored because close may overwrite it.
    errno = saved;
    if (next < 0 || last) return next;
    folder = next;
    // The slashes at `end` are skipped at the top of the loop.
    start = end;
  }
}

namespace {

const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a plain file";
}

}  // namespace

framework::Result<CheckedFile> openAcceptedFile(const AcceptedPath& accepted) {
  auto failed = [&](const std::string& reason) {
    return framework::Error{"failed to open file at path: " + accepted.path + " with error: " + reason};
  };
  // The form that matched: an existing path's canonical form holds no links, so a
  // link that appears after the check makes the open fail instead of leading elsewhere.
  FileDescriptor file(openWithoutLinks(accepted.resolved));
  if (file.get() < 0) {
    int error = errno;
    if (error == ELOOP) return failed("a symbolic link appeared in the path after it was checked");
    struct stat kind {};
    // A socket cannot be opened at all: name what it is.
    if (error == ENXIO && ::lstat(accepted.resolved.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode)) {
      return failed(std::string("not a regular file (") + fileKind(kind.st_mode) + ")");
    }
    return failed(describe(error));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failed(describe(errno));
  // fstat checks the descriptor that was actually opened, not the path.
  if (!S_ISREG(info.st_mode)) return failed(std::string("not a regular file (") + fileKind(info.st_mode) + ")");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxWholeFileRead)
    return framework::Error{tooLargeText(accepted.path)};
  int flags = ::fcntl(file.get(), F_GETFL);
  // The file was opened non-blocking only for the open; blocking mode is restored for the reads.
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  // A negative st_size clamps to 0.
  return CheckedFile{std::move(file), static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))};
}

framework::Result<OpenedFile> openFileForCaller(const permissions::PermissionSet& permissions,
                                                std::string_view localOrigin, const FsService& files,
                                                const framework::Caller& caller, const std::string& path) {
  // The requester is built from the caller's window label and origin only.
  permissions::Requester requester{caller.windowLabel, {}, caller.origin, localOrigin};
  permissions::Admission admission = permissions::admitRequest(permissions, kReadCommand, requester);
  if (!admission.admitted) return framework::Error{permissions::notAllowedText(kReadCommand)};
  auto accepted = files.accept(ReadRequest{path, std::nullopt}, admission.scopes);
  if (!accepted) return framework::Error{accepted.error()};
  auto opened = openAcceptedFile(*accepted);
  if (!opened) return framework::Error{opened.error()};
  // The path in the result is the accepted path, which failure texts name.
  return OpenedFile{std::move(opened->file), accepted->path, opened->size};
}

}  // namespace lumetra::services::fs
