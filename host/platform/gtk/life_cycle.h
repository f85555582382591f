#pragma once
// The host's run as the end of it needs to know it: the page's requests in
// flight, the close that refuses new ones, and when the last one came. The
// WebViewHost owns the one instance; its channels hold work while they serve a
// request, a closing window waits until the page has been quiet for a moment,
// and the end of the run waits until idle().

#include <atomic>
#include <chrono>
#include <memory>

namespace lumetra::platform::gtk {

class LifeCycle {
 public:
  using Clock = std::chrono::steady_clock;
  // Work in flight until its last copy is gone; copies may go to any thread.
  // A request's work rides on its responder, so it lasts until the reply is
  // sent and every thread that served it has let go of it.
  using Work = std::shared_ptr<const void>;

  // The reply to a request that comes once the run is closing.
  static constexpr const char* kClosingText = "the application is closing: the request was not run";

  LifeCycle();

  // A page request arrived: its work, and the page counts as busy now.
  Work beginRequest();

  // From now on requests are refused; the work in flight goes on to its end.
  void close();
  bool closing() const;

  // True when no work is in flight.
  bool idle() const;

  // When the last request arrived; the clock's epoch before the first.
  Clock::time_point lastRequest() const;

 private:
  struct State {
    std::atomic<int> inFlight{0};
    std::atomic<bool> closing{false};
    std::atomic<Clock::rep> lastRequest{0};
  };
  std::shared_ptr<State> m_state;  // shared with the work, which may outlive this
};

}  // namespace lumetra::platform::gtk
