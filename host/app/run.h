#pragma once
// Process start-up and shutdown: services, the context on its start-up thread,
// the application build and the event loop.

#include "host/framework/error.h"

#include <chrono>
#include <functional>
#include <optional>

namespace lumetra::framework {
class Application;
}
namespace lumetra::platform::gtk {
class LifeCycle;
}

namespace lumetra::app {

// The framework's short name, as start-up failures print it.
inline constexpr const char* kFrameworkName = "lumetra-host";

// How long the end of the run waits for the requests in flight.
inline constexpr std::chrono::milliseconds kSettleTime{3000};

// Fault injection for tests of start-up and shutdown; the shipped program passes none.
struct StartupSeams {
  std::function<int()> createThread;                             // a non-zero errno makes thread creation fail
  std::function<void()> beforeContext;                           // may throw to fail context creation
  std::function<std::optional<framework::Error>()> buildError;   // an error makes the build step fail
  std::function<std::optional<framework::Error>()> windowError;  // an error makes window creation fail
  // Runs in place of creating the windows, once the loop runs; it ends the loop itself.
  std::function<void(framework::Application&, platform::gtk::LifeCycle&)> instead;
};

struct RunOptions {
  bool automation = false;  // honoured only by the automation build
  StartupSeams seams;
};

// Starts the program; ends the process with 0 when the window closes, 101 on a start-up failure.
// At the end, new requests are refused and those in flight get up to kSettleTime to finish;
// past it the process ends with 0 all the same, without running the destructors that a
// thread still serving a request may use. The exit event (the store's save) runs either way.
[[noreturn]] void run(const RunOptions& options = {});

}  // namespace lumetra::app
