/*
 * Starts a command in a forked child with a given environment and log file, then tracks every live
 * descendant of this benchmark process by walking parent links read from /proc. Membership is
 * recomputed on each call, so memory() sums whatever processes exist at that moment, and processes
 * under the excluded pid are left out. The constructor makes this process a child subreaper, so
 * descendants whose parent exits are re-parented here and stay in the tree. stop() runs from the
 * destructor and ends the tree.
 */
#include "bench/window/process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

namespace lumetra::bench {
namespace {

// Each signal in stop() gets this long before the next one is tried.
constexpr auto kStopGrace = std::chrono::seconds(3);

// The whole of a small /proc file; empty when the process has gone meanwhile.
std::string readProcFile(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Parent of each live process, from /proc/<pid>/stat (the field after the name,
// which sits in parentheses and may hold spaces).
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = readProcFile(entry.path() / "stat");
    // Uses the last ')' because the process name may itself contain ')'.
    auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + nameEnd + 1, " %c %d", &state, &ppid) != 2) continue;
    result[std::stoi(name)] = ppid;
  }
  return result;
}

bool reaches(pid_t pid, pid_t ancestor, const std::map<pid_t, pid_t>& parent) {
  // Walks up at most 64 links and stops at pid 1. For example, 500→400→self matches on the second
  // step.
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    auto it = parent.find(pid);
    if (it == parent.end()) return false;
    if (it->second == ancestor) return true;
    pid = it->second;
  }
  return false;
}

// One field of a smaps_rollup text ("Pss:", "Pss_Anon:"), in KiB.
std::uint64_t rollupField(const std::string& text, const std::string& field) {
  // The leading newline anchors the match to the start of a line. "Pss:" cannot match "Pss_Anon:"
  // because the colon differs.
  auto at = text.find("\n" + field);
  if (at == std::string::npos) return 0;  // gone meanwhile, or a zombie
  return std::strtoull(text.c_str() + at + 1 + field.size(), nullptr, 10);
}

}  // namespace

ProcessTree::ProcessTree(const std::vector<std::string>& command, const std::vector<std::string>& env,
                         const std::string& logFile, pid_t except)
    : m_except(except) {
  if (command.empty()) throw std::runtime_error("no program to launch");
  // Lets orphaned grandchildren reparent here, so members() still finds them.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("cannot become a child subreaper");
  std::vector<char*> envp;
  // The program sees only these entries, because execvpe replaces the whole environment.
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const char* program = command.front().c_str();
  m_root = fork();
  if (m_root < 0) throw std::runtime_error("fork failed");
  if (m_root == 0) {
    // If the log cannot be opened, output goes to the inherited streams.
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execvpe(program, argv.data(), envp.data());
    std::perror(program);
    // Uses _exit so the forked copy runs none of the parent's exit handlers.
    _exit(127);
  }
}

ProcessTree::~ProcessTree() { stop(); }

int ProcessTree::exitStatus() {
  if (m_status < 0 && m_root > 0) {
    int status = 0;
    if (waitpid(m_root, &status, WNOHANG) == m_root) {
      // A signalled root maps to 128 plus the signal: SIGKILL (9) gives 137.
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      m_root = -1;
    }
  }
  return m_status;
}

std::vector<pid_t> ProcessTree::members() const { return membersOf(parents()); }

std::vector<pid_t> ProcessTree::membersOf(const std::map<pid_t, pid_t>& parent) const {
  const pid_t self = getpid();
  std::vector<pid_t> result;
  for (const auto& [pid, ppid] : parent) {
    // The excluded process and its descendants are skipped even though they descend from this
    // process.
    if (pid == m_except || reaches(pid, m_except, parent)) continue;
    if (reaches(pid, self, parent)) result.push_back(pid);
  }
  return result;
}

TreeMemory ProcessTree::memory() const {
  TreeMemory total;
  for (pid_t pid : members()) {
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
    total.pssKib += rollupField(text, "Pss:");
    total.anonKib += rollupField(text, "Pss_Anon:");
  }
  return total;
}

void ProcessTree::stop() {
  const pid_t self = getpid();
  for (int sig : {SIGTERM, SIGKILL}) {
    for (pid_t pid : members()) kill(pid, sig);
    const auto end = std::chrono::steady_clock::now() + kStopGrace;
    for (;;) {
      const auto parent = parents();
      const auto left = membersOf(parent);
      if (left.empty()) return;
      for (pid_t pid : left) {
        // Reaping is needed because a zombie keeps its /proc entry and would keep the tree
        // non-empty until the grace ran out.
        if (parent.at(pid) == self) waitpid(pid, nullptr, WNOHANG);  // ours, or an orphan handed to us
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Reached only after the SIGKILL grace has also expired.
  std::fprintf(stderr, "bench: some processes of the launched program did not end\n");
}

}  // namespace lumetra::bench
