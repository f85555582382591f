#pragma once
// The whole-file read by descriptor: the host runs every check of fs.readFile,
// opens the file itself and hands the descriptor to the web process, which
// reads it. Nothing the web process claims about the caller counts.

#include <string>
#include <string_view>

#include "host/framework/bridge_types.h"
#include "host/framework/result.h"
#include "host/permissions/permission_set.h"
#include "host/services/fs/read_access.h"

namespace lumetra::services::fs {

class FsService;

// An open file descriptor, closed with its owner.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return m_fd; }
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd = -1;
};

// An open file and its size when it was checked: a read takes at most that many
// bytes, whatever the file has grown to since.
struct CheckedFile {
  FileDescriptor file;
  std::size_t size = 0;
};

struct OpenedFile {
  FileDescriptor file;
  std::string path;      // as the request gave it: the path that failure texts name
  std::size_t size = 0;  // at most kMaxWholeFileRead
};

// Opens an accepted path read-only by the form that was matched, following no
// symbolic link, so the checked file is the one that is opened. Only a regular
// file of at most kMaxWholeFileRead bytes opens; a FIFO, device, socket or
// folder fails at once.
framework::Result<CheckedFile> openAcceptedFile(const AcceptedPath& accepted);

// The open where the kernel has no openat2: one component at a time, each
// refused when it is a symbolic link (ELOOP). A descriptor, or -1 and errno.
int openByComponentWalk(const std::string& path);

// fs.readFile of `path` for `caller`, up to the open: the admission check for
// the caller's window label and origin, the acceptance steps over the scopes
// it grants, then openAcceptedFile. Failures carry the page's texts.
framework::Result<OpenedFile> openFileForCaller(const permissions::PermissionSet& permissions,
                                                std::string_view localOrigin, const FsService& files,
                                                const framework::Caller& caller, const std::string& path);

}  // namespace lumetra::services::fs
