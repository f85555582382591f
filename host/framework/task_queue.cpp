/*
 * Runs posted tasks on a fixed pool of threads that share one mutex-guarded deque and a condition
 * variable. Destruction sets the stop flag, wakes every thread and joins them.
 */
#include "host/framework/task_queue.h"

namespace lumetra::framework {

TaskQueue::TaskQueue(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

TaskQueue::~TaskQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (auto& thread : m_threads) thread.join();
}

void TaskQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void TaskQueue::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
      // Only an empty queue ends a thread, so tasks still queued at stop run before the join
      // returns.
      if (m_tasks.empty()) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
    task = nullptr;  // what the task holds (a request's responder) goes as soon as it has run
  }
}

}  // namespace lumetra::framework
