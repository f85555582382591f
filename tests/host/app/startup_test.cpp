// Start-up failures end the process with code 101 and their text on stderr; the
// end of the run waits for the requests in flight, saves, and ends with 0.
#include "host/app/run.h"
#include "host/framework/application.h"
#include "host/platform/gtk/event_loop.h"
#include "host/platform/gtk/life_cycle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using lumetra::app::RunOptions;
using lumetra::framework::Application;
using lumetra::platform::gtk::LifeCycle;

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
  options.seams.buildError = [] { return std::optional(lumetra::framework::Error{"services refused"}); };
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
  options.seams.windowError = [] { return std::optional(lumetra::framework::Error{"no window for you"}); };
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(101), "Failed to setup app: no window for you");
}

// The end of the run, with the real services and main loop but no window: the
// seam sends requests as the page's channels do (each holding the run's work
// until its reply) and then ends the loop as the last window's close does.
class Shutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test runner starts Xvfb)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_data = std::filesystem::path(::testing::TempDir()) / (std::string("shutdown-") + test->name());
    if (!::testing::internal::InDeathTestChild()) std::filesystem::remove_all(m_data);
    setenv("XDG_DATA_HOME", m_data.c_str(), 1);
  }

  // The value of "step" in the store file as the run left it.
  std::string savedStep() const {
    std::ifstream file(m_data / "com.lumetra.ebook.reader" / "app-store.json");
    if (!file) return "(no store file)";
    return nlohmann::json::parse(file, nullptr, false).value("step", "(no step)");
  }

  // A page request as a channel sends it: in flight until its reply has come.
  static void send(Application& app, LifeCycle& life, const nlohmann::json& request) {
    auto replied = std::make_shared<std::promise<void>>();
    app.handleRequest(request.dump(), {"main", "app://localhost"},
                      [replied, work = life.beginRequest()](lumetra::framework::Response) { replied->set_value(); });
    replied->get_future().wait();
  }
  static void setStep(Application& app, LifeCycle& life, const std::string& step) {
    send(app, life, {{"cmd", "store.set"}, {"args", {{"path", "app-store.json"}, {"key", "step"}, {"value", step}}}});
  }

  std::filesystem::path m_data;
};

TEST_F(Shutdown, WaitsForTheRequestsInFlightThenSavesAndEndsWithZero) {
  RunOptions options;
  options.seams.instead = [](Application& app, LifeCycle& life) {
    send(app, life, {{"cmd", "store.load"}, {"args", {{"path", "app-store.json"}}}});
    setStep(app, life, "before the close");
    // Still at work when the loop ends: the exit save must come after it.
    std::thread([&app, &life, work = life.beginRequest()] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      setStep(app, life, "after the close");
    }).detach();
    lumetra::platform::gtk::quitEventLoop();
  };
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(savedStep(), "after the close");
}

TEST_F(Shutdown, AnUnsettledRunStillSavesAndEndsWithZeroAfterTheSettleTime) {
  RunOptions options;
  options.seams.instead = [](Application& app, LifeCycle& life) {
    send(app, life, {{"cmd", "store.load"}, {"args", {{"path", "app-store.json"}}}});
    setStep(app, life, "saved");
    // A request that never ends (a worker stuck in a read): the run gives up on it.
    new LifeCycle::Work(life.beginRequest());
    lumetra::platform::gtk::quitEventLoop();
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(lumetra::app::run(options), ::testing::ExitedWithCode(0), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, lumetra::app::kSettleTime);
  EXPECT_EQ(savedStep(), "saved");
}

}  // namespace
