#pragma once
// Process start-up and shutdown: services, the context on its start-up thread,
// the application build and the event loop.

#include <functional>
#include <optional>
#include <string>

namespace lumetra::app {

// The framework's short name, as start-up failures print it.
inline constexpr const char* kFrameworkName = "lumetra-host";

// Fault injection for tests of the start-up failures; the shipped program passes none.
struct StartupSeams {
  std::function<int()> createThread;                        // a non-zero errno makes thread creation fail
  std::function<void()> beforeContext;                      // may throw to fail context creation
  std::function<std::optional<std::string>()> buildError;   // a text makes the build step fail
  std::function<std::optional<std::string>()> windowError;  // a text makes window creation fail
};

struct RunOptions {
  bool automation = false;  // honoured only by the automation build
  StartupSeams seams;
};

// Starts the program; ends the process with 0 when the window closes, 101 on a start-up failure.
[[noreturn]] void run(const RunOptions& options = {});

}  // namespace lumetra::app
