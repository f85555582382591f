/*
 * Wraps GTK initialisation and the GTK main loop for the host. runEventLoop queues a one-shot idle
 * callback that runs the caller's ready step once the loop turns, and a failure there quits the
 * loop and becomes the loop's result. settle drives the default main context by hand once gtk_main
 * has returned.
 */
#include "host/platform/gtk/event_loop.h"

#include <gtk/gtk.h>

namespace lumetra::platform::gtk {
namespace {

// Lives on runEventLoop's stack, which stays valid because gtk_main only returns after the loop
// has quit.
struct ReadyState {
  std::function<std::optional<framework::Error>()> onReady;
  std::optional<framework::Error> error;
};

gboolean onLoopReady(gpointer data) {
  auto* ready = static_cast<ReadyState*>(data);
  ready->error = ready->onReady();
  if (ready->error) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<framework::Error> initToolkit() {
  g_autoptr(GError) error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    // Falls back to a fixed text both when no GError was set and when its message is empty.
    std::string text = error ? error->message : "cannot open display";
    if (text.empty()) text = "cannot open display";
    return framework::Error{"failed to initialise GTK: " + text};
  }
  return std::nullopt;
}

std::optional<framework::Error> runEventLoop(std::function<std::optional<framework::Error>()> onReady) {
  ReadyState ready{std::move(onReady), std::nullopt};
  g_idle_add(onLoopReady, &ready);
  gtk_main();
  return ready.error;
}

void quitEventLoop() { gtk_main_quit(); }

bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A non-blocking iteration returns FALSE when nothing was dispatched, so a 2 ms sleep keeps
    // the wait from spinning the CPU.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

}  // namespace lumetra::platform::gtk
