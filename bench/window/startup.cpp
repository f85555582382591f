// Start-up to first paint and memory of the whole process tree, the shipped app
// against two empty WebKitGTK views under the renderer the app chooses: one with
// the engine set up as ours (a web context of its own, the web process's sandbox
// on) and the plain one (the default context, no sandbox). Each launch runs on
// its own Xvfb with its own fresh HOME. Prints one line:
//   startup: ours <ms> ms, sandboxed empty view <ms> ms, ratio <ours / sandboxed>; plain empty view <ms> ms
// or, with "memory", the peak (from launch) and the settled figure (once the page has been
// shown a few seconds) of the tree's PSS and its anonymous part, for each side.
// Memory is the summed PSS (/proc/<pid>/smaps_rollup) of the program and every
// process it spawns; the row gives the medians of the launches. PSS splits shared
// pages among all processes that map them, so a library page shared by the
// three processes counts once; other WebKit programs running at the same time
// lower every side's figures, though not their anonymous parts.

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
  MemoryFigures memory;
};

// Launches `program` with no arguments and watches it until its window shows
// content; with `sampleMemory`, also samples the tree's memory until the page
// has been shown for kIdleShown. `extraEnv` entries are added as they are.
Launch watchLaunch(const std::vector<std::string>& command, bool sampleMemory, const UserHome& home,
                   const std::vector<std::string>& extraEnv) {
  const std::string& program = command.front();
  Xvfb xvfb;
  WindowPixels pixels(xvfb.display());
  auto env = home.environment(xvfb.display());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());

  Launch result;
  TreeMemory peak;
  TreeMemory last;
  auto nextSample = Clock::now();
  std::optional<Window> window;
  std::optional<Clock::time_point> shownAt;

  const auto start = Clock::now();
  ProcessTree tree(command, env, home.path("output.log"), xvfb.pid());
  for (;;) {
    const auto now = Clock::now();
    if (sampleMemory && now >= nextSample) {
      last = tree.memory();
      peak.pssKib = std::max(peak.pssKib, last.pssKib);
      peak.anonKib = std::max(peak.anonKib, last.anonKib);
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
  if (sampleMemory) last = tree.memory();
  tree.stop();
  result.memory = {std::max(peak.pssKib, last.pssKib) / 1024.0, std::max(peak.anonKib, last.anonKib) / 1024.0,
                   last.pssKib / 1024.0, last.anonKib / 1024.0};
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

Launch launchOnce(const std::vector<std::string>& command, bool sampleMemory,
                  const std::vector<std::string>& extraEnv = {}) {
  UserHome home;
  try {
    return watchLaunch(command, sampleMemory, home, extraEnv);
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
  const std::vector<std::string> ours = {argv[2]};
  const std::vector<std::string> sandboxed = {argv[3], "sandboxed"};
  const std::vector<std::string> plain = {argv[3]};
  // The empty views paint as our app chooses to paint here.
  const std::vector<std::string> emptyEnv = appRendererEnvironment();

  try {
    // One launch of each first, not counted, so no side pays for a cold disk cache.
    launchOnce(ours, false);
    launchOnce(sandboxed, false, emptyEnv);
    launchOnce(plain, false, emptyEnv);
    std::vector<double> ms[3];
    std::vector<MemoryFigures> mib[3];
    for (int i = 0; i < (memory ? kMemoryRuns : kStartupRuns); ++i) {
      int side = 0;
      for (const auto* command : {&ours, &sandboxed, &plain}) {
        const Launch launch = launchOnce(*command, memory, command == &ours ? std::vector<std::string>{} : emptyEnv);
        ms[side].push_back(launch.firstPaintMs);
        mib[side++].push_back(launch.memory);
      }
    }
    if (memory) {
      const MemoryFigures a = medianFigures(mib[0]), b = medianFigures(mib[1]), c = medianFigures(mib[2]);
      std::printf(
          "memory: ours %.1f MiB peak, sandboxed empty view %.1f MiB peak, ratio %.2f; plain empty view %.1f MiB "
          "peak\n",
          a.peakMib, b.peakMib, a.peakMib / b.peakMib, c.peakMib);
      std::printf("memory (tree PSS/anonymous): ours %s; sandboxed empty view %s; plain empty view %s\n",
                  memoryText(a).c_str(), memoryText(b).c_str(), memoryText(c).c_str());
    } else {
      const double a = median(ms[0]), b = median(ms[1]), c = median(ms[2]);
      std::printf("startup: ours %.0f ms, sandboxed empty view %.0f ms, ratio %.2f; plain empty view %.0f ms (%.2f)\n",
                  a, b, a / b, c, a / c);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup: %s\n", e.what());
    return 1;
  }
  return 0;
}
