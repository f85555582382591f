#include "host/services/store/save_scheduler.h"

#include <vector>

namespace lumetra::services::store {

SaveScheduler::SaveScheduler(std::chrono::milliseconds delay) : m_delay(delay), m_thread([this] { work(); }) {}

SaveScheduler::~SaveScheduler() { stop(); }

void SaveScheduler::schedule(const std::shared_ptr<Store>& store) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_pending[store.get()] = {Clock::now() + m_delay, store};
  }
  m_wake.notify_one();
}

void SaveScheduler::cancel(const Store& store) {
  std::lock_guard lock(m_mutex);
  m_pending.erase(&store);
}

void SaveScheduler::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_pending.clear();
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void SaveScheduler::work() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    if (m_pending.empty()) {
      m_wake.wait(lock);
      continue;
    }
    auto next = m_pending.begin();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
      if (it->second.first < next->second.first) next = it;
    }
    // A copy: cancel() and stop() may erase the entry while this thread waits.
    const Clock::time_point due = next->second.first;
    if (Clock::now() < due) {
      m_wake.wait_until(lock, due);
      continue;
    }
    std::shared_ptr<Store> store = std::move(next->second.second);
    m_pending.erase(next);
    lock.unlock();
    (void)store->save();  // an automatic save that fails is retried by the next change or the exit
    lock.lock();
  }
}

}  // namespace lumetra::services::store
