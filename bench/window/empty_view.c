// The baselines of make bench: a 600x800 window with a WebKitWebView.
//
//   empty_view [sandboxed]
//                     a tiny page on a solid non-white background (start-up and memory rows);
//                     with "sandboxed" the view has a web context of its own with the web
//                     process's sandbox on, as the app sets its engine up, else the default
//                     context without the sandbox
//   empty_view turn   the floor of a page turn: two canvases of a fitted Letter page drawn off
//                     screen at load, of which the arrow keys copy the other one into the one
//                     shown canvas (nothing is drawn on a turn). Measured here, a copy beats
//                     showing stacked canvases by visibility (about 40 against 48 ms), and a
//                     canvas that leaves the render tree (display none, detached) comes back
//                     blank in WebKitGTK 2.50.
// Every view paints as the app's views do (host/platform/gtk/engine_settings.cpp): without
// compositing where the engine paints on the CPU.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kEmptyPage[] =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>empty view</title></head>"
    "<body style=\"margin:0;background:#2a6f97\"></body></html>";

// The canvases are fitted like the app's PDF view fits a Letter page into its page area (the
// window less the two bars and the area's padding); each is filled with lines of text.
static const char kTurnPage[] =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>empty view</title></head>"
    "<body style=\"margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:#f5f5f0\"><script>"
    "const scale = Math.min((innerWidth - 48) / 612, (innerHeight - 58 - 53 - 48) / 792);"
    "const pages = [0, 1].map((n) => {"
    "  const c = document.createElement('canvas');"
    "  c.width = Math.floor(612 * scale); c.height = Math.floor(792 * scale);"
    "  const g = c.getContext('2d');"
    "  g.fillStyle = '#fff'; g.fillRect(0, 0, c.width, c.height);"
    "  g.fillStyle = '#222'; g.font = '10px sans-serif';"
    "  const words = 'and the of unto that he shall in his for they be is them not him with all'.split(' ');"
    "  let seed = n + 1;"
    "  const word = () => words[(seed = (seed * 1103515245 + 12345) % 2147483648) % words.length];"
    "  for (let y = 40; y < c.height - 30; y += 13)"
    "    g.fillText(Array.from({ length: 14 }, word).join(' '), 30, y);"
    "  return c;"
    "});"
    "const view = document.createElement('canvas');"
    "view.width = pages[0].width; view.height = pages[0].height;"
    "view.style.boxShadow = '0 2px 16px rgba(0,0,0,0.25)';"
    "const context = view.getContext('2d');"
    "context.drawImage(pages[0], 0, 0);"
    "document.body.append(view);"
    "let shown = 0;"
    "addEventListener('keydown', (e) => {"
    "  if (!e.key.startsWith('Arrow')) return;"
    "  shown = 1 - shown;"
    "  context.drawImage(pages[shown], 0, 0);"
    "});"
    "</script></body></html>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const gboolean turn = argc > 1 && strcmp(argv[1], "turn") == 0;
  const gboolean sandboxed = argc > 1 && strcmp(argv[1], "sandboxed") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "empty view");
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view;
  if (sandboxed) {
    WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, NULL));
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  } else {
    view = webkit_web_view_new();
  }
  const char* cpuPainting = getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  if (cpuPainting && strcmp(cpuPainting, "0") != 0) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), turn ? kTurnPage : kEmptyPage, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
