/*
 * Builds a top-level GTK window around a given view, and closes windows in two steps.
 * closeWhenQuiet hides the window at once, then polls through a GLib timeout every 50 ms. The
 * window is destroyed once the LifeCycle's last request is at least 150 ms old, or a second after
 * the close at the latest. The PendingClose record is owned by the timeout source and deleted by
 * the source's destroy callback when polling stops.
 */
#include "host/platform/gtk/window.h"

#include <algorithm>

namespace lumetra::platform::gtk {
namespace {

using namespace std::chrono_literals;
constexpr auto kCloseQuiet = 150ms;
constexpr auto kCloseGrace = 1s;
constexpr guint kClosePollMs = 50;

// State for one pending close. `run` is held by reference, so the LifeCycle must outlive the
// timeout.
struct PendingClose {
  GtkWidget* window;
  LifeCycle::Clock::time_point since;
  const LifeCycle& run;
};

gboolean closeIfQuiet(gpointer data) {
  auto* pending = static_cast<PendingClose*>(data);
  const auto now = LifeCycle::Clock::now();
  // Quiet is measured from the later of the last request and the hide, so a request sent long
  // before the close does not count. Example: hidden at t=0 with the last request at t=100 ms
  // gives quiet from t=250 ms.
  const bool quiet = now - std::max(pending->run.lastRequest(), pending->since) >= kCloseQuiet;
  // While requests keep coming the source keeps polling, but once kCloseGrace has passed since the
  // hide the window is destroyed anyway.
  if (!quiet && now - pending->since < kCloseGrace) return G_SOURCE_CONTINUE;
  gtk_widget_destroy(pending->window);
  // Removing the source runs the destroy notify given in closeWhenQuiet, which deletes `pending`.
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkWidget* newWindow(const WindowOptions& options, GtkWidget* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(options.width), static_cast<int>(options.height));
  gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), options.decorations);
  gtk_window_set_accept_focus(GTK_WINDOW(window), options.focus);
  // Without pixels or with a zero or negative dimension, the window keeps its default icon; the
  // row stride is four bytes per pixel for 8-bit RGBA.
  if (!options.iconRgba.empty() && options.iconWidth > 0 && options.iconHeight > 0) {
    // Borrowed pixels: the pixbuf refers to the compiled-in constant and frees nothing.
    g_autoptr(GdkPixbuf) icon =
        gdk_pixbuf_new_from_data(options.iconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, options.iconWidth,
                                 options.iconHeight, options.iconWidth * 4, nullptr, nullptr);
    // gtk_window_set_icon takes its own reference, and g_autoptr drops the local one at the end of
    // the block.
    gtk_window_set_icon(GTK_WINDOW(window), icon);
  }
  // The minimum is the inner size: the view, not the frame, is kept at least this large.
  gtk_widget_set_size_request(view, static_cast<int>(options.minWidth.value_or(-1)),
                              static_cast<int>(options.minHeight.value_or(-1)));
  gtk_container_add(GTK_CONTAINER(window), view);
  return window;
}

void closeWhenQuiet(GtkWidget* window, const LifeCycle& run) {
  if (!gtk_widget_get_visible(window)) return;  // already closing
  gtk_widget_hide(window);
  // The record lives until the timeout source is removed.
  auto* pending = new PendingClose{window, LifeCycle::Clock::now(), run};
  // The lambda captures nothing, so it converts to the plain GDestroyNotify that frees the record.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kClosePollMs, closeIfQuiet, pending,
                     [](gpointer data) { delete static_cast<PendingClose*>(data); });
}

}  // namespace lumetra::platform::gtk
