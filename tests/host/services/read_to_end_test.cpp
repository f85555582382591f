#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/services/fs/read_access.h"
#include "host/services/fs/read_limit.h"

namespace lumetra::testing {
namespace {

// A file that grows while it is read, as a pipe: a writer that puts `total` bytes
// into it, or writes until the reader closes its end when `total` is 0.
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
      while (total == 0 || written < total) {
        std::size_t at = written % chunk.size();
        std::size_t step = std::min(chunk.size() - at, total == 0 ? chunk.size() : total - written);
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

long peakResidentMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

TEST(ReadToEnd, AFileThatGrowsWhileItIsReadIsReadToItsEnd) {
  const std::size_t total = (5 << 20) + 3;
  GrowingFile file(total);
  auto bytes = services::fs::readToEnd(file.fd(), "growing.pdf");
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  ASSERT_EQ(bytes->size(), total);
  for (std::size_t i = 0; i < total; i += 4099) ASSERT_EQ((*bytes)[i], i % 251) << i;
  EXPECT_EQ(bytes->back(), (total - 1) % 251);
}

TEST(ReadToEnd, AFileThatGrowsPastTheLimitIsRefusedHoldingAtMostTheLimit) {
  GrowingFile file(0);
  auto bytes = services::fs::readToEnd(file.fd(), "growing.pdf");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), services::fs::tooLargeText("growing.pdf"));
  // The limit and one step of growth; never a second copy on the way (that would be 1.5 GiB
  // or more). The margin holds the sanitizer build's shadow memory of the read buffer.
  EXPECT_LT(peakResidentMiB(), 1024 + 256);
}

}  // namespace
}  // namespace lumetra::testing
