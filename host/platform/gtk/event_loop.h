#pragma once
// The GTK main loop: initialisation, the ready notification and quitting.

#include "host/framework/error.h"

#include <chrono>
#include <functional>
#include <optional>

namespace lumetra::platform::gtk {

// Initialises GTK; the error when there is no display to open.
std::optional<framework::Error> initToolkit();

// Runs the main loop on the calling thread. `onReady` runs once the loop is
// running; it returns an error to end the loop at once with that failure.
// Returns the error of `onReady`, or nothing when the loop ended normally.
std::optional<framework::Error> runEventLoop(std::function<std::optional<framework::Error>()> onReady);

// Ends the main loop (main thread).
void quitEventLoop();

// After the loop: runs the main context's pending work until `done` holds or
// `limit` has passed; whether `done` held (main thread).
bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace lumetra::platform::gtk
