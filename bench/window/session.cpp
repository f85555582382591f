/*
 * Drives one measured launch. Session builds a fresh HOME and an X server, starts the prepared
 * command as a ProcessTree, and hands that tree to a MemorySampler, whose thread keeps running
 * peaks while the caller polls the window. waitForContent finds the window and polls until its
 * middle holds enough pixels off the most common colour; settle and pressAndSettle poll digests of
 * that same middle until they stop changing. Failures throw runtime_error with the end of the
 * program's log appended. The free helpers turn per-run figures into medians and one line of text.
 */
#include "bench/window/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/app/renderer_choice.h"

namespace lumetra::bench {
namespace {

// The pixel watch polls every 3 ms, so a measured time runs late by roughly one interval plus the
// time of one grab.
constexpr auto kPollInterval = std::chrono::milliseconds(3);
// Memory is sampled far less often than pixels, since one sample reads every member's memory
// figures.
constexpr auto kMemoryInterval = std::chrono::milliseconds(100);
// A blank view, a spinner or a "Loading" line stays well below this share of
// the window's middle; a page of text is far above it.
constexpr double kContentShare = 0.02;
// Half the width and half the height, so the middle is a quarter of the window's area and leaves
// out its edges.
constexpr double kMiddle = 0.5;

}  // namespace

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its argument by value so it can sort the copy. An even count averages the two middle
// values: {4, 1, 3, 2} sorts to {1, 2, 3, 4}, mid = 2, giving (2 + 3) / 2 = 2.5. An empty list
// gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Passes the app's chooser the result of renderNodePresent and a test for whether a variable is
// set in this process, and returns its pick as one NAME=value entry, or nothing when it picks
// none.
std::vector<std::string> appRendererEnvironment() {
  const auto choice = lumetra::app::chooseRendererVariable(
      lumetra::app::renderNodePresent(), [](const char* name) { return std::getenv(name) != nullptr; });
  if (!choice) return {};
  return {choice->first + "=" + choice->second};
}

// Each of the four figures gets its own median, so the result can mix runs: the peak may come from
// one run and the settled figure from another.
MemoryFigures medianFigures(const std::vector<MemoryFigures>& runs) {
  std::vector<double> peak, peakAnon, settled, settledAnon;
  for (const MemoryFigures& run : runs) {
    peak.push_back(run.peakMib);
    peakAnon.push_back(run.peakAnonMib);
    settled.push_back(run.settledMib);
    settledAnon.push_back(run.settledAnonMib);
  }
  return {median(peak), median(peakAnon), median(settled), median(settledAnon)};
}

std::string memoryText(const MemoryFigures& figures) {
  char text[128];
  std::snprintf(text, sizeof text, "peak %.0f/%.0f MiB, settled %.0f/%.0f MiB", figures.peakMib, figures.peakAnonMib,
                figures.settledMib, figures.settledAnonMib);
  return text;
}

// The thread starts at once and samples until the destructor sets m_stop. The peaks are atomics
// because peakMib and figures read them on the caller's thread while this thread writes them.
MemorySampler::MemorySampler(const ProcessTree& tree) : m_tree(tree) {
  m_thread = std::thread([this] {
    while (!m_stop) {
      const TreeMemory now = m_tree.memory();
      if (now.pssKib > m_peakKib) m_peakKib = now.pssKib;
      if (now.anonKib > m_peakAnonKib) m_peakAnonKib = now.anonKib;
      std::this_thread::sleep_for(kMemoryInterval);
    }
  });
}

// The loop sees the flag only after its current sleep, so destruction can wait up to one interval
// plus one sample; the join must finish before the tree this sampler refers to goes away.
MemorySampler::~MemorySampler() {
  m_stop = true;
  m_thread.join();
}

// Reads the tree afresh rather than using the thread's samples.
double MemorySampler::currentMib() const { return m_tree.pssKib() / 1024.0; }

// The peaks take in this fresh sample, so a peak is never below the settled figure, even when the
// thread has not sampled since memory grew.
MemoryFigures MemorySampler::figures() const {
  const TreeMemory now = m_tree.memory();
  return {std::max<double>(m_peakKib, now.pssKib) / 1024.0, std::max<double>(m_peakAnonKib, now.anonKib) / 1024.0,
          now.pssKib / 1024.0, now.anonKib / 1024.0};
}

// m_pixels can be built from m_xvfb in the initializer list because m_xvfb is declared before it.
// m_start is taken just before the tree is launched, and the sampler is made last, once the tree
// exists.
Session::Session(const Prepare& prepare, const std::vector<std::string>& extraEnv) : m_pixels(m_xvfb.display()) {
  const std::vector<std::string> command = prepare(m_home);
  // at() throws when prepare returns an empty command.
  m_program = command.at(0);
  std::vector<std::string> env = m_home.environment(m_xvfb.display());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  m_start = Clock::now();
  m_tree.emplace(command, env, m_home.path("output.log"), m_xvfb.pid());
  m_memory.emplace(*m_tree);
}

// The sampler is reset first, so its thread is joined before the tree is stopped.
Session::~Session() {
  m_memory.reset();
  if (m_tree) m_tree->stop();
}

void Session::checkRunning() {
  // Any non-negative status means the program has ended; the error carries its output.
  if (int status = m_tree->exitStatus(); status >= 0) {
    throw std::runtime_error(m_program + " exited with " + std::to_string(status) + outputTail());
  }
}

// The timeout counts from the launch, not from this call. Once found, the window is kept for later
// calls, and the error says whether one ever appeared.
double Session::waitForContent(std::chrono::seconds timeout) {
  for (;;) {
    checkRunning();
    if (!m_window) m_window = m_pixels.findWindow();
    // For a 600x800 window, the middle is 300x400 = 120000 pixels, so content needs at least 2400
    // of them off the most common colour.
    if (m_window && m_pixels.grab(*m_window) && m_pixels.contentShare(m_pixels.middle(kMiddle)) >= kContentShare) {
      return msSince(m_start);
    }
    if (Clock::now() - m_start > timeout) {
      throw std::runtime_error(m_program + (m_window ? ": the window showed no content" : ": no window appeared") +
                               " within " + std::to_string(timeout.count()) + " s" + outputTail());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<double> Session::settle(Clock::time_point since, std::chrono::milliseconds quiet,
                                      std::chrono::seconds timeout, std::optional<std::uint64_t> before) {
  if (!m_window) throw std::runtime_error(m_program + ": no window to watch");
  std::optional<std::uint64_t> last = before;
  std::optional<Clock::time_point> changed;
  for (;;) {
    checkRunning();
    const auto now = Clock::now();
    if (m_pixels.grab(*m_window)) {
      const std::uint64_t digest = m_pixels.digest(m_pixels.middle(kMiddle));
      // With no `before`, the first successful grab sets the reference and counts as no change; a
      // failed grab neither sets nor compares, but the clock still runs.
      if (!last) {
        last = digest;
      } else if (digest != *last) {
        last = digest;
        changed = now;
      }
    }
    // Until its first change the window is given the whole timeout.
    if ((changed && now - *changed >= quiet) || now - since > timeout) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // A window that never changed ended the loop on the timeout. Otherwise the result is the time of
  // the last change, not the end of the quiet period.
  if (!changed) return std::nullopt;
  return std::chrono::duration<double, std::milli>(*changed - since).count();
}

void Session::focus() {
  if (!m_window) throw std::runtime_error(m_program + ": no window to focus");
  m_pixels.focus(*m_window);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The time is taken once the press has been flushed, so settle measures from when the events are
// on their way.
Clock::time_point Session::press(KeySym key) {
  m_pixels.pressKey(key);
  return Clock::now();
}

std::optional<double> Session::pressAndSettle(KeySym key, std::chrono::milliseconds quiet,
                                              std::chrono::seconds timeout) {
  if (!m_window) throw std::runtime_error(m_program + ": no window to watch");
  std::optional<std::uint64_t> before;
  // If the window cannot be grabbed now, settle takes its first frame as the reference instead.
  if (m_pixels.grab(*m_window)) before = m_pixels.digest(m_pixels.middle(kMiddle));
  return settle(press(key), quiet, timeout, before);
}

std::string Session::outputTail() const {
  constexpr std::size_t kTail = 2000;
  std::ifstream file(m_home.path("output.log"));
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only the last 2000 characters are kept, behind an ellipsis; an empty or unreadable log adds
  // nothing to the message.
  if (text.size() > kTail) text = "..." + text.substr(text.size() - kTail);
  return text.empty() ? std::string() : "\nits output:\n" + text;
}

}  // namespace lumetra::bench
