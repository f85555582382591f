// The baseline for the start-up and memory rows: a 600x800 window with a
// WebKitWebView showing a tiny page on a solid non-white background.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>empty view</title></head>"
    "<body style=\"margin:0;background:#2a6f97\"></body></html>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "empty view");
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
