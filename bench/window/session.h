#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/process_tree.h"
#include "bench/window/user_home.h"
#include "bench/window/window_pixels.h"
#include "bench/window/xvfb.h"

namespace lumetra::bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);
double median(std::vector<double> values);

// The environment entry our app sets for its renderer on this machine, if any: an empty view
// given it paints as the app does, so that it stands as the floor of the app's rows.
std::vector<std::string> appRendererEnvironment();

// What a window row gives of a tree's memory, in MiB: the whole tree's PSS and its
// anonymous part, each at its peak and as it has settled at the row's end.
struct MemoryFigures {
  double peakMib = 0;
  double peakAnonMib = 0;
  double settledMib = 0;
  double settledAnonMib = 0;
};

// The medians of several runs' figures, each figure on its own.
MemoryFigures medianFigures(const std::vector<MemoryFigures>& runs);
// "peak <pss>/<anon> MiB, settled <pss>/<anon> MiB".
std::string memoryText(const MemoryFigures& figures);

// Samples the summed PSS of a process tree and its anonymous part every 100 ms on a thread of
// its own, so a slow sample (tens of ms for a web process) never delays the pixel watch.
class MemorySampler {
 public:
  explicit MemorySampler(const ProcessTree& tree);
  ~MemorySampler();
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;

  double peakMib() const { return m_peakKib / 1024.0; }
  // A fresh sample, taken now.
  double currentMib() const;
  // The peaks so far, and a fresh sample as the settled figures.
  MemoryFigures figures() const;

 private:
  const ProcessTree& m_tree;
  std::atomic<std::uint64_t> m_peakKib{0};
  std::atomic<std::uint64_t> m_peakAnonKib{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// One launch of a program on its own X server with its own fresh HOME, watched
// through its window's pixels, its memory sampled from the start.
class Session {
 public:
  // `prepare` readies the fresh HOME and returns the command to launch (the
  // program and its arguments); `extraEnv` entries are added as they are.
  using Prepare = std::function<std::vector<std::string>(const UserHome&)>;
  Session(const Prepare& prepare, const std::vector<std::string>& extraEnv);
  ~Session();

  const UserHome& home() const { return m_home; }
  Clock::time_point started() const { return m_start; }
  MemorySampler& memory() { return *m_memory; }

  // Milliseconds from the launch until the middle of the window shows content
  // (text or a drawn page: see WindowPixels::contentShare).
  double waitForContent(std::chrono::seconds timeout);
  // Waits for the middle of the window to change and then stay still for
  // `quiet`; returns the milliseconds from `since` to its last change, or
  // nothing when it did not change within `timeout`. A change counts against
  // `before`, the middle's digest at `since`, when it is given, else against
  // the first frame taken here.
  std::optional<double> settle(Clock::time_point since, std::chrono::milliseconds quiet, std::chrono::seconds timeout,
                               std::optional<std::uint64_t> before = std::nullopt);
  // Presses `key` in the focused window and settles: the milliseconds from the
  // press to the middle's last change, or nothing when it did not change. The
  // frame before the press is taken first, so a change faster than one grab
  // still counts.
  std::optional<double> pressAndSettle(KeySym key, std::chrono::milliseconds quiet, std::chrono::seconds timeout);
  // Gives the window the input focus, and the program time to take it.
  void focus();
  // Presses `key` in the focused window; returns when the press was sent.
  Clock::time_point press(KeySym key);
  // The end of the program's output, to go with a failure.
  std::string outputTail() const;

 private:
  void checkRunning();

  UserHome m_home;
  Xvfb m_xvfb;
  WindowPixels m_pixels;
  Clock::time_point m_start;
  std::optional<ProcessTree> m_tree;
  std::optional<MemorySampler> m_memory;
  std::optional<Window> m_window;
  std::string m_program;
};

}  // namespace lumetra::bench
