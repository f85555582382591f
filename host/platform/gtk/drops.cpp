/*
 * Hands the local file paths of what is dropped on a web view to a caller's handler. acceptDrops
 * passes the handler's address as the signal's user data, so onDragDataReceived reads it at every
 * drop and the handler must stay alive for as long as the view can receive drops.
 */
#include "host/platform/gtk/drops.h"

namespace lumetra::platform::gtk {
namespace {

void onDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                        gpointer handler) {
  // The returned list is NULL-terminated and freed at scope exit; a drop that carries no URI list
  // gives NULL.
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths = localPaths(uris);
  const auto& dropped = *static_cast<const DropHandler*>(handler);
  // The handler is called only when at least one URI was a local file and the std::function is not
  // empty.
  if (!paths.empty() && dropped) dropped(std::move(paths));
}

}  // namespace

std::vector<std::string> localPaths(const gchar* const* uris) {
  std::vector<std::string> paths;
  for (const gchar* const* it = uris; it && *it; ++it) {
    // g_filename_from_uri gives NULL for any URI it cannot turn into a local filename, and such
    // entries are skipped.
    if (g_autofree gchar* file = g_filename_from_uri(*it, nullptr, nullptr)) paths.emplace_back(file);
  }
  return paths;
}

void acceptDrops(WebKitWebView* view, const DropHandler* handler) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(onDragDataReceived), const_cast<DropHandler*>(handler));
}

}  // namespace lumetra::platform::gtk
