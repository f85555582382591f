#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <optional>
#include <string>

namespace lumetra::bench {

// A connection to one X display, to look at top-level windows from outside.
// Pixels come through shared memory: a plain GetImage of 600x800 takes tens of
// milliseconds, far too coarse for a start-up figure.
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
  bool fitImage(const XWindowAttributes& attributes);
  void dropImage();

  Display* m_display = nullptr;
  XImage* m_image = nullptr;
  XShmSegmentInfo m_segment{};
};

}  // namespace lumetra::bench
