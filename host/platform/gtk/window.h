#pragma once
// A top-level window around one web view, and its closing.

#include "host/platform/gtk/life_cycle.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumetra::platform::gtk {

struct WindowOptions {
  std::string label;  // "main"
  std::string url;    // "index.html", relative to the app origin
  std::string title;
  double width = 600;
  double height = 800;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  std::span<const std::uint8_t> iconRgba;  // borrowed, straight alpha
  int iconWidth = 0;
  int iconHeight = 0;
};

// A window holding `view`, not yet shown; the minimum size is the view's.
GtkWidget* newWindow(const WindowOptions& options, GtkWidget* view);

// Hides the window at once: the page, now hidden, writes what it still holds;
// the window goes once the page has sent no request for a moment (the run's
// last request), at most a second after the close.
void closeWhenQuiet(GtkWidget* window, const LifeCycle& run);

}  // namespace lumetra::platform::gtk
