// The run's one view of the page's requests: work in flight until its last copy
// goes, from any thread; the close; the last request's time.
#include "host/platform/gtk/life_cycle.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using lumetra::platform::gtk::LifeCycle;

TEST(LifeCycle, IsIdleOnlyOnceTheLastCopyOfEveryRequestsWorkIsGone) {
  LifeCycle life;
  EXPECT_TRUE(life.idle());
  EXPECT_EQ(life.lastRequest(), LifeCycle::Clock::time_point());

  const auto before = LifeCycle::Clock::now();
  LifeCycle::Work first = life.beginRequest();
  LifeCycle::Work second = life.beginRequest();
  EXPECT_GE(life.lastRequest(), before);
  EXPECT_FALSE(life.idle());

  // A copy that a worker holds keeps the request in flight after the caller let go.
  LifeCycle::Work onWorker = first;
  first.reset();
  second.reset();
  EXPECT_FALSE(life.idle());
  std::thread([work = std::move(onWorker)]() mutable { work.reset(); }).join();
  EXPECT_TRUE(life.idle());
}

TEST(LifeCycle, ClosingChangesNothingButTheFlag) {
  LifeCycle life;
  LifeCycle::Work work = life.beginRequest();
  EXPECT_FALSE(life.closing());
  life.close();
  EXPECT_TRUE(life.closing());
  EXPECT_FALSE(life.idle());
  work.reset();
  EXPECT_TRUE(life.idle());
}

}  // namespace
