#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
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

  // A rectangle of the window, in its pixels.
  struct Region {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Takes the window's pixels for the calls below; false when it cannot be read now.
  bool grab(Window window);
  // The middle of the last grab: `share` of its width and of its height.
  Region middle(double share) const;
  // A digest of a region's pixels in the last grab, to tell frames apart.
  std::uint64_t digest(const Region& region) const;
  // The share of a region's pixels whose colour is not the region's most common one:
  // text or a drawn page where a blank view has next to none.
  double contentShare(const Region& region) const;
  // Gives the window the input focus.
  void focus(Window window);
  // Sends one press and release of `key` to the window that has the focus.
  void pressKey(KeySym key);

 private:
  std::uint32_t pixel(int x, int y) const;
  bool fitImage(const XWindowAttributes& attributes);
  void dropImage();

  Display* m_display = nullptr;
  XImage* m_image = nullptr;
  XShmSegmentInfo m_segment{};
};

}  // namespace lumetra::bench
