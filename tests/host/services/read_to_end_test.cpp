#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/services/fs/read_access.h"

namespace lumetra::testing {
namespace {

// A file that grows while it is read, as a pipe: a writer that puts `total` bytes
// into it, or as many as the reader takes before it closes its end.
class GrowingFile {
 public:
  explicit GrowingFile(std::size_t total) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(m_fds) != 0) throw std::runtime_error("pipe");
    ::fcntl(m_fds[1], F_SETPIPE_SZ, 1 << 20);
    m_writer = std::thread([this, total] {
      // A pattern whose chunks line up with its period: byte i of the file is i % 251.
      std::vector<std::uint8_t> chunk(251 * 4096);
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i % 251);
      std::size_t written = 0;
      while (written < total) {
        std::size_t at = written % chunk.size();
        std::size_t step = std::min(chunk.size() - at, total - written);
        ssize_t n = ::write(m_fds[1], chunk.data() + at, step);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      ::close(m_fds[1]);
    });
  }
  ~GrowingFile() {
    ::close(m_fds[0]);
    m_writer.join();
  }
  int fd() const { return m_fds[0]; }

 private:
  int m_fds[2] = {-1, -1};
  std::thread m_writer;
};

// The open checked a size; the read takes at most that many bytes, whatever the
// file holds by then.
TEST(ReadToEnd, ReadsAtMostTheCheckedSize) {
  struct Case {
    const char* what;
    std::size_t written;
    std::size_t checked;
    std::size_t read;
  };
  const Case cases[] = {
      {"grown since the check", (5 << 20) + 3, (3 << 20) + 1, (3 << 20) + 1},
      {"shrunk since the check", (1 << 20) + 5, 2 << 20, (1 << 20) + 5},
      {"as checked", 70001, 70001, 70001},
  };
  for (const Case& c : cases) {
    GrowingFile file(c.written);
    auto bytes = services::fs::readToEnd(file.fd(), c.checked, "growing.pdf");
    ASSERT_TRUE(bytes.ok()) << c.what << ": " << bytes.error();
    ASSERT_EQ(bytes->size(), c.read) << c.what;
    for (std::size_t i = 0; i < c.read; i += 4099) ASSERT_EQ((*bytes)[i], i % 251) << c.what << " at " << i;
    EXPECT_EQ(bytes->back(), (c.read - 1) % 251) << c.what;
  }
}

}  // namespace
}  // namespace lumetra::testing
