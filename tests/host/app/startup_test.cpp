// Start-up failures end the process with code 101 and their text on stderr.
#include "host/app/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

using lumetra::app::RunOptions;

class StartupFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Keep the test's own home and data folders out of it.
    setenv("XDG_DATA_HOME", ::testing::TempDir().c_str(), 1);
  }
};

TEST_F(StartupFailure, ThreadCannotBeCreated) {
  RunOptions options;
  options.seams.createThread = [] { return EAGAIN; };
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(101),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable");
}

TEST_F(StartupFailure, ContextCreationFails) {
  RunOptions options;
  options.seams.beforeContext = [] { throw std::runtime_error("no context today"); };
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(101),
              "thread 'create-context' panicked: no context today\n"
              "the generated lumetra-host `Context` panicked during creation\n$");
}

TEST_F(StartupFailure, BuildStepFails) {
  RunOptions options;
  options.seams.buildError = [] { return std::optional<std::string>("services refused"); };
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(101),
              "error while running lumetra-host application: services refused");
}

TEST_F(StartupFailure, NoDisplayFailsTheBuild) {
  RunOptions options;
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        lumetra::app::run(options);
      },
      ::testing::ExitedWithCode(101), "error while running lumetra-host application: failed to initialise GTK");
}

TEST_F(StartupFailure, WindowCannotBeCreated) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test runner starts Xvfb)";
  RunOptions options;
  options.seams.windowError = [] { return std::optional<std::string>("no window for you"); };
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(101), "Failed to setup app: no window for you");
}

}  // namespace
