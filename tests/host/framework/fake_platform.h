/*
 * A fake Platform for host tests, plus helpers for reading responses. FakePlatform runs dispatched
 * tasks inline on the calling thread and answers each dialog on a new thread. Each answer is the
 * one configured when the dialog was requested, and the options of the latest dialog of each kind
 * are recorded. Its destructor joins every dialog thread. ResponseProbe hands out a Responder that
 * stores every Response, lets a test wait for the first one and count them all. errorOf and jsonOf
 * turn a Response into comparable text, using marker strings for the other variants.
 */
#pragma once
// A Platform for tests: dialogs answer from queues on a worker thread,
// known folders come from a map the test sets.

#include "host/framework/platform.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/framework/bridge_types.h"

namespace lumetra::testing {

class FakePlatform : public framework::Platform {
 public:
  // The threads are taken out under the lock but joined outside it. A dialog callback that called
  // back into the platform would otherwise deadlock on the mutex.
  ~FakePlatform() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      threads.swap(m_threads);
    }
    for (auto& thread : threads) thread.join();
  }

  // The task runs before dispatch returns, on the caller's own thread.
  void dispatch(std::function<void()> task) override { task(); }

  void openFileDialog(const framework::OpenDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done) override {
    std::lock_guard lock(m_mutex);
    lastOpen = options;
    std::vector<std::string> answer;
    // An empty queue answers with an empty list. Each dialog uses up one queued answer.
    if (!openAnswers.empty()) {
      answer = openAnswers.front();
      openAnswers.pop_front();
    }
    // The answer is copied into the thread, so the queue can change while the callback is still
    // pending.
    m_threads.emplace_back([done = std::move(done), answer] { done(answer); });
  }

  void saveFileDialog(const framework::SaveDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) override {
    std::lock_guard lock(m_mutex);
    lastSave = options;
    // saveAnswer is copied when the dialog is requested, so changing it afterwards does not affect
    // this dialog.
    m_threads.emplace_back([done = std::move(done), answer = saveAnswer] { done(answer); });
  }

  void messageBox(const framework::MessageOptions& options, std::function<void()> done) override {
    std::lock_guard lock(m_mutex);
    lastMessage = options;
    m_threads.emplace_back([done = std::move(done)] { done(); });
  }

  void confirmBox(const framework::MessageOptions& options, bool yesNo, std::function<void(bool)> done) override {
    std::lock_guard lock(m_mutex);
    lastMessage = options;
    lastYesNo = yesNo;
    m_threads.emplace_back([done = std::move(done), answer = confirmAnswer] { done(answer); });
  }

  std::optional<std::string> knownFolder(framework::BaseFolder folder) override {
    std::lock_guard lock(m_mutex);
    auto it = folders.find(folder);
    // A folder the test never set is reported as unknown.
    if (it == folders.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string> appDataRoot() override {
    std::lock_guard lock(m_mutex);
    return dataRoot;
  }

  // folders is private, so tests fill it through setFolder, which takes the same lock as
  // knownFolder.
  void setFolder(framework::BaseFolder folder, std::string path) {
    std::lock_guard lock(m_mutex);
    folders[folder] = std::move(path);
  }

  // Set before the dialog is requested.
  std::deque<std::vector<std::string>> openAnswers;
  std::optional<std::string> saveAnswer;
  bool confirmAnswer = false;
  std::optional<std::string> dataRoot;

  // What the last dialogs were asked with.
  framework::OpenDialogOptions lastOpen;
  framework::SaveDialogOptions lastSave;
  framework::MessageOptions lastMessage;
  bool lastYesNo = false;

 private:
  std::mutex m_mutex;
  std::map<framework::BaseFolder, std::string> folders;
  std::vector<std::thread> m_threads;
};

// Collects the one response of a request; `wait` fails the test after 5 s.
class ResponseProbe {
 public:
  // Every call is stored rather than only the first, so count() can reveal a second call. The
  // lambda captures this, so the probe must outlive every use of the responder.
  framework::Responder responder() {
    return [this](framework::Response response) {
      std::lock_guard lock(m_mutex);
      m_responses.push_back(std::move(response));
      m_changed.notify_all();
    };
  }

  // Returns a copy of the first response without removing it, so repeated waits return the same
  // reply. On a 5 s timeout it returns an error whose text names the timeout.
  framework::Response wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return !m_responses.empty(); });
    if (m_responses.empty()) return framework::Response::error("<no response within 5 s>");
    return m_responses.front();
  }

  std::size_t count() {
    std::lock_guard lock(m_mutex);
    return m_responses.size();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<framework::Response> m_responses;
};

inline std::string errorOf(const framework::Response& response) {
  // A non-error response yields a marker text that no expected error string will equal.
  if (auto* error = std::get_if<framework::Error>(&response.value)) return error->text;
  return "<not an error>";
}

// The marker strings keep an unexpected variant visible in the failure message, instead of
// producing an empty string.
inline std::string jsonOf(const framework::Response& response) {
  if (auto* json = std::get_if<std::string>(&response.value)) return *json;
  if (auto* error = std::get_if<framework::Error>(&response.value)) return "<error: " + error->text + ">";
  return "<bytes>";
}

}  // namespace lumetra::testing
