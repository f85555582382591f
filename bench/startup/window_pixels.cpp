#include "bench/startup/window_pixels.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <stdexcept>

namespace lumetra::bench {
namespace {

constexpr int kMinSide = 200;
// Black: nothing painted yet (the server runs with a black root); white: the
// web view's own background; #f6f5f4: the toolkit theme's window background,
// painted before the web view draws anything.
constexpr unsigned long kBlankColours[] = {0x000000, 0xffffff, 0xf6f5f4};

// A window can go away or change between two requests; such errors only mean
// "not yet", so they are dropped instead of ending the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

WindowPixels::WindowPixels(const std::string& display) {
  m_display = XOpenDisplay(display.c_str());
  if (!m_display) throw std::runtime_error("cannot open display " + display);
  XSetErrorHandler(ignoreError);
}

WindowPixels::~WindowPixels() { XCloseDisplay(m_display); }

std::optional<Window> WindowPixels::findWindow() {
  Window root = DefaultRootWindow(m_display);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(m_display, root, &rootReturn, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, children[i], &attributes)) continue;
    if (attributes.map_state == IsViewable && attributes.c_class == InputOutput && attributes.width >= kMinSide &&
        attributes.height >= kMinSide) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

bool WindowPixels::showsContent(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long mask = image->red_mask | image->green_mask | image->blue_mask;
  const unsigned long first = XGetPixel(image, 0, 0) & mask;
  bool uniform = true;
  for (int y = 0; y < image->height && uniform; ++y) {
    for (int x = 0; x < image->width; ++x) {
      if ((XGetPixel(image, x, y) & mask) != first) {
        uniform = false;
        break;
      }
    }
  }
  XDestroyImage(image);
  if (!uniform) return true;
  for (unsigned long blank : kBlankColours) {
    if (first == (blank & mask)) return false;
  }
  return true;
}

}  // namespace lumetra::bench
