/*
 * Reads a window's pixels over MIT-SHM. grab fits a shared XImage to the window's size and fills
 * it, and pixel, middle, digest and contentShare all read that last grab, so they need a
 * successful grab first. fitImage makes the shared segment and attaches it to the server;
 * dropImage undoes both. X errors from windows that vanish go to a handler that only records the
 * code, which fitImage checks after a sync. Focus and key presses go through the same connection,
 * the keys through XTest.
 */
#include "bench/window/window_pixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace lumetra::bench {
namespace {

// Smaller top-level windows are passed over when looking for the program's window.
constexpr int kMinSide = 200;
// Black: nothing painted yet (the server runs with a black root); white: the
// web view's own background; #f6f5f4: the toolkit theme's window background,
// painted before the web view draws anything.
constexpr unsigned long kBlankColours[] = {0x000000, 0xffffff, 0xf6f5f4};

// A window can go away or change between two requests; such errors only mean
// "not yet", so they are noted instead of ending the process.
int lastError = 0;

// Returning 0 lets Xlib carry on. The code is read back only by fitImage, which clears it before
// the attach and checks it after XSync.
int noteError(Display*, XErrorEvent* event) {
  lastError = event->error_code;
  return 0;
}

}  // namespace

WindowPixels::WindowPixels(const std::string& display) {
  m_display = XOpenDisplay(display.c_str());
  if (!m_display) throw std::runtime_error("cannot open display " + display);
  if (!XShmQueryExtension(m_display)) {
    XCloseDisplay(m_display);
    throw std::runtime_error("display " + display + " has no MIT-SHM extension");
  }
  // Xlib's error handler is process-wide, so it also covers any other display connection in this
  // process.
  XSetErrorHandler(noteError);
}

WindowPixels::~WindowPixels() {
  dropImage();
  XCloseDisplay(m_display);
}

std::optional<Window> WindowPixels::findWindow() {
  Window root = DefaultRootWindow(m_display);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Children come in stacking order, bottom first, so the first match is the lowest qualifying
  // window.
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

bool WindowPixels::grab(Window window) {
  XWindowAttributes attributes;
  // A window that is gone or unmapped gives false, its X error only noted; only failing to set up
  // shared memory throws.
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable) return false;
  if (!fitImage(attributes)) throw std::runtime_error("cannot share memory with the X server");
  return XShmGetImage(m_display, window, m_image, 0, 0, AllPlanes);
}

std::uint32_t WindowPixels::pixel(int x, int y) const {
  // Only colour bits are kept, so whatever the padding byte holds cannot tell frames apart.
  const unsigned long mask = m_image->red_mask | m_image->green_mask | m_image->blue_mask;
  // 32-bit images are read straight from the row; other layouts go through XGetPixel.
  if (m_image->bits_per_pixel == 32) {
    return reinterpret_cast<const std::uint32_t*>(m_image->data + y * m_image->bytes_per_line)[x] & mask;
  }
  return static_cast<std::uint32_t>(XGetPixel(m_image, x, y) & mask);
}

WindowPixels::Region WindowPixels::middle(double share) const {
  if (!m_image) return {};
  // With share 0.5, a 601x800 image gives 300x400 at (150, 200). With no grab yet, the region is
  // empty.
  const int width = static_cast<int>(m_image->width * share);
  const int height = static_cast<int>(m_image->height * share);
  return {(m_image->width - width) / 2, (m_image->height - height) / 2, width, height};
}

std::uint64_t WindowPixels::digest(const Region& region) const {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the pixels
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) hash = (hash ^ pixel(x, y)) * 1099511628211ull;
  }
  return hash;
}

// Counts each colour and keeps the largest count: 120000 pixels with 118000 of the commonest
// colour give 1 - 118000/120000 ≈ 0.017. An empty region gives 0.
double WindowPixels::contentShare(const Region& region) const {
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  std::uint32_t most = 0;
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) most = std::max(most, ++counts[pixel(x, y)]);
  }
  const double total = static_cast<double>(region.width) * region.height;
  return total > 0 ? 1.0 - most / total : 0.0;
}

void WindowPixels::focus(Window window) {
  XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  // XSync waits for the server, so the focus is set before the caller goes on.
  XSync(m_display, False);
}

void WindowPixels::pressKey(KeySym key) {
  const KeyCode code = XKeysymToKeycode(m_display, key);
  // Press and release are sent back to back, with no delay between them.
  XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  XTestFakeKeyEvent(m_display, code, False, CurrentTime);
  // XFlush sends the events without waiting for the server to handle them.
  XFlush(m_display);
}

// Scans the whole grab, not just the middle, and stops at the first pixel that differs from the
// top-left one.
bool WindowPixels::showsContent(Window window) {
  if (!grab(window)) return false;

  const unsigned long mask = m_image->red_mask | m_image->green_mask | m_image->blue_mask;
  const unsigned long first = XGetPixel(m_image, 0, 0) & mask;
  bool uniform = true;
  for (int y = 0; y < m_image->height && uniform; ++y) {
    if (m_image->bits_per_pixel == 32) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(m_image->data + y * m_image->bytes_per_line);
      for (int x = 0; x < m_image->width && uniform; ++x) uniform = (row[x] & mask) == first;
    } else {
      for (int x = 0; x < m_image->width && uniform; ++x) uniform = (XGetPixel(m_image, x, y) & mask) == first;
    }
  }
  // A uniform window counts as content only when its colour is none of the blank ones, so a window
  // filled with any other single colour still counts.
  if (!uniform) return true;
  for (unsigned long blank : kBlankColours) {
    if (first == (blank & mask)) return false;
  }
  return true;
}

// A shared image of the window's size; made again when the size changes.
bool WindowPixels::fitImage(const XWindowAttributes& attributes) {
  // A window of the same size reuses the segment; a new size drops it and makes another.
  if (m_image && m_image->width == attributes.width && m_image->height == attributes.height) return true;
  dropImage();
  m_image =
      XShmCreateImage(m_display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                      &m_segment, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
  if (!m_image) return false;
  m_segment.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(m_image->bytes_per_line) * m_image->height, IPC_CREAT | 0600);
  if (m_segment.shmid < 0) {
    XDestroyImage(m_image);
    m_image = nullptr;
    return false;
  }
  m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
  m_segment.readOnly = False;
  // Cleared so that an error left from an earlier request is not taken for an attach failure; the
  // XSync below makes any error from XShmAttach arrive before it is checked.
  lastError = 0;
  bool attached = m_segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(m_display, &m_segment);
  XSync(m_display, False);
  attached = attached && lastError == 0;
  shmctl(m_segment.shmid, IPC_RMID, nullptr);  // freed once both sides have detached
  if (!attached) {
    // shmat reports failure as (char*)-1, not null, so only a real address is detached. data is
    // cleared before XDestroyImage so Xlib does not free the shared memory.
    if (m_segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(m_segment.shmaddr);
    m_image->data = nullptr;
    XDestroyImage(m_image);
    m_image = nullptr;
    return false;
  }
  return true;
}

void WindowPixels::dropImage() {
  if (!m_image) return;
  // The server detaches first, and XSync waits for that before this side detaches.
  XShmDetach(m_display, &m_segment);
  XSync(m_display, False);
  shmdt(m_segment.shmaddr);
  m_image->data = nullptr;
  XDestroyImage(m_image);
  m_image = nullptr;
}

}  // namespace lumetra::bench
