// Start-up to first paint and peak memory of the whole process tree, the
// shipped app against an empty WebKitGTK view under the renderer the app
// chooses, each launch on its own Xvfb with its own fresh HOME. Prints one line:
//   startup: ours <ms> ms, empty view <ms> ms, ratio <ours / empty>
// or, with "memory":
//   memory: ours <MiB> MiB peak, empty view <MiB> MiB peak, ratio <ours / empty>
// Memory is the summed PSS (/proc/<pid>/smaps_rollup) of the program and every
// process it spawns, sampled from launch until the page has been shown a few
// seconds; the row gives the median of the launches' peaks. PSS splits shared
// pages among all processes that map them, so a library page shared by the
// three processes counts once; other WebKit programs running at the same time
// lower both sides' figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/process_tree.h"
#include "bench/window/session.h"
#include "bench/window/user_home.h"
#include "bench/window/window_pixels.h"
#include "bench/window/xvfb.h"

namespace {

using namespace lumetra::bench;

constexpr int kStartupRuns = 7;
constexpr int kMemoryRuns = 3;
constexpr auto kPaintTimeout = std::chrono::seconds(30);
constexpr auto kIdleShown = std::chrono::seconds(3);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// One sample reads smaps_rollup of every process (tens of ms for a web process
// with its large reserved regions), so samples are spaced out.
constexpr auto kMemoryInterval = std::chrono::milliseconds(100);

struct Launch {
  double firstPaintMs = 0;
  double peakMib = 0;
};

// Launches `program` with no arguments and watches it until its window shows
// content; with `sampleMemory`, also samples the tree's memory until the page
// has been shown for kIdleShown. `extraEnv` entries are added as they are.
Launch watchLaunch(const std::string& program, bool sampleMemory, const UserHome& home,
                   const std::vector<std::string>& extraEnv) {
  Xvfb xvfb;
  WindowPixels pixels(xvfb.display());
  auto env = home.environment(xvfb.display());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());

  Launch result;
  std::uint64_t peakKib = 0;
  auto nextSample = Clock::now();
  std::optional<Window> window;
  std::optional<Clock::time_point> shownAt;

  const auto start = Clock::now();
  ProcessTree tree({program}, env, home.path("output.log"), xvfb.pid());
  for (;;) {
    const auto now = Clock::now();
    if (sampleMemory && now >= nextSample) {
      peakKib = std::max(peakKib, tree.pssKib());
      nextSample = now + kMemoryInterval;
    }
    if (int status = tree.exitStatus(); status >= 0) {
      throw std::runtime_error(program + " exited with " + std::to_string(status) +
                               (shownAt ? " while its page was shown" : " before it showed its page"));
    }
    if (!shownAt) {
      if (!window) window = pixels.findWindow();
      if (window && pixels.showsContent(*window)) {
        result.firstPaintMs = msSince(start);
        shownAt = Clock::now();
        if (!sampleMemory) break;
      }
      if (now - start > kPaintTimeout) {
        const std::string within = " within " + std::to_string(kPaintTimeout.count()) + " s";
        throw std::runtime_error(window ? program + ": the window showed no page content" + within
                                        : program + ": no window appeared" + within);
      }
    } else if (now - *shownAt >= kIdleShown) {
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  tree.stop();
  result.peakMib = static_cast<double>(peakKib) / 1024.0;
  return result;
}

// The end of a launch's output, to go with a failure.
std::string outputTail(const UserHome& home) {
  constexpr std::size_t kTail = 2000;
  std::ifstream file(home.path("output.log"));
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (text.size() > kTail) text = "..." + text.substr(text.size() - kTail);
  return text.empty() ? std::string() : "\nits output:\n" + text;
}

Launch launchOnce(const std::string& program, bool sampleMemory, const std::vector<std::string>& extraEnv = {}) {
  UserHome home;
  try {
    return watchLaunch(program, sampleMemory, home, extraEnv);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(e.what() + outputTail(home));
  }
}

int usage() {
  std::fprintf(stderr, "usage: bench_startup startup|memory <app> <empty view>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string mode = argv[1];
  if (mode != "startup" && mode != "memory") return usage();
  const bool memory = mode == "memory";
  const std::string ours = argv[2];
  const std::string empty = argv[3];
  // The empty view paints as our app chooses to paint here.
  const std::vector<std::string> emptyEnv = appRendererEnvironment();

  try {
    // One launch of each first, not counted, so neither side pays for a cold disk cache.
    launchOnce(ours, false);
    launchOnce(empty, false, emptyEnv);
    std::vector<double> oursValues;
    std::vector<double> emptyValues;
    for (int i = 0; i < (memory ? kMemoryRuns : kStartupRuns); ++i) {
      Launch a = launchOnce(ours, memory);
      Launch b = launchOnce(empty, memory, emptyEnv);
      oursValues.push_back(memory ? a.peakMib : a.firstPaintMs);
      emptyValues.push_back(memory ? b.peakMib : b.firstPaintMs);
    }
    const double a = median(oursValues);
    const double b = median(emptyValues);
    if (memory) {
      std::printf("memory: ours %.1f MiB peak, empty view %.1f MiB peak, ratio %.2f\n", a, b, a / b);
    } else {
      std::printf("startup: ours %.0f ms, empty view %.0f ms, ratio %.2f\n", a, b, a / b);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup: %s\n", e.what());
    return 1;
  }
  return 0;
}
