#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace lumetra::bench {

// A connection to one X display, to look at top-level windows from outside.
class WindowPixels {
 public:
  explicit WindowPixels(const std::string& display);
  ~WindowPixels();
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  // The first viewable top-level window of at least 200 by 200 (the display has
  // no window manager, so top-level windows are the root's children).
  std::optional<Window> findWindow();
  // Whether the window shows rendered content: its pixels are not all one
  // colour, or that colour is none of the blank ones (see kBlankColours).
  bool showsContent(Window window);

 private:
  Display* m_display = nullptr;
};

}  // namespace lumetra::bench
