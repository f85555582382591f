#include "bench/window/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace lumetra::bench {
namespace {

constexpr int kStartTimeoutMs = 10000;

}  // namespace

Xvfb::Xvfb() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("Xvfb: no pipe");
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("Xvfb: fork failed");
  if (m_pid == 0) {
    close(fds[0]);
    // Its notes on display numbers already taken are no part of the row.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    std::string fd = std::to_string(fds[1]);
    // -br: a black root, so a window nobody has painted yet is plain black.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-br",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd ready{fds[0], POLLIN, 0};
    char chunk[32];
    ssize_t n = poll(&ready, 1, kStartTimeoutMs) == 1 ? read(fds[0], chunk, sizeof chunk) : -1;
    if (n <= 0) {
      close(fds[0]);
      stop();
      throw std::runtime_error("Xvfb did not start");
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  m_display = ":" + text.substr(0, text.find('\n'));
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

}  // namespace lumetra::bench
