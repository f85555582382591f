#pragma once
// The automatic save: a store is saved once `delay` has passed since its
// last change, on this scheduler's own thread.

#include "host/services/store/store.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace lumetra::services::store {

class SaveScheduler {
 public:
  explicit SaveScheduler(std::chrono::milliseconds delay);
  ~SaveScheduler();
  SaveScheduler(const SaveScheduler&) = delete;
  SaveScheduler& operator=(const SaveScheduler&) = delete;

  // (Re)starts the store's delay.
  void schedule(const std::shared_ptr<Store>& store);
  // Drops the store's pending save, if any.
  void cancel(const Store& store);
  // Drops every pending save and ends the thread; later schedules do nothing.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  void work();

  const std::chrono::milliseconds m_delay;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::map<const Store*, std::pair<Clock::time_point, std::shared_ptr<Store>>> m_pending;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace lumetra::services::store
