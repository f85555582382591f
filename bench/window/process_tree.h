#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumetra::bench {

// Summed proportional set sizes of a process tree, in KiB: the whole of it, and its anonymous
// part (heaps, canvases, scripts' memory), which unlike the part mapped from files does not
// shrink when other programs map the same libraries.
struct TreeMemory {
  std::uint64_t pssKib = 0;
  std::uint64_t anonKib = 0;
};

// One launched program and everything it spawns. This process is made a child
// subreaper, so helpers that daemonise (a D-Bus daemon, say) still count and
// are still stopped.
class ProcessTree {
 public:
  // `command`: the program and its arguments. `except`: a child of ours that
  // is not part of the tree (the X server). The program's output goes to
  // `logFile`, so the rows stay readable.
  ProcessTree(const std::vector<std::string>& command, const std::vector<std::string>& env, const std::string& logFile,
              pid_t except);
  ~ProcessTree();
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  // The launched program's exit status once it has ended, else -1.
  int exitStatus();
  std::vector<pid_t> members() const;
  // Proportional set size of all members, and its anonymous part, read in one pass.
  TreeMemory memory() const;
  std::uint64_t pssKib() const { return memory().pssKib; }
  // Ends every member: SIGTERM, then SIGKILL for those still there.
  void stop();

 private:
  std::vector<pid_t> membersOf(const std::map<pid_t, pid_t>& parent) const;

  pid_t m_root = -1;
  pid_t m_except = -1;
  int m_status = -1;
};

}  // namespace lumetra::bench
