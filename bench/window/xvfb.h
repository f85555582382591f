#pragma once

#include <sys/types.h>

#include <string>

namespace lumetra::bench {

// One Xvfb server on a display it picks itself; stopped when this goes away.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return m_display; }
  pid_t pid() const { return m_pid; }

 private:
  void stop();

  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace lumetra::bench
