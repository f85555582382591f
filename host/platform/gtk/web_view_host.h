#pragma once
// Window "main": the GTK window, its WebKit view, the app:// scheme, the
// page-to-host message channel, the navigation policy and file drops.

#include "host/framework/bridge_types.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::platform::gtk {

struct AssetAnswer {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// A file opened for the page's descriptor read: the descriptor (the receiver
// closes it) and the path that failure texts name; or, with fd -1, the failure text.
struct OpenedFileAnswer {
  int fd = -1;
  std::string path;
  std::string error;
};

// What the window needs from the rest of the host; every callback runs on the
// main thread, except openFile, which runs on a worker thread.
struct WebViewHostDelegate {
  std::function<AssetAnswer(std::string_view uri)> serveAsset;
  std::function<void(std::string requestJson, framework::Caller caller, framework::Responder respond)> handleRequest;
  // fs.readFile for the read extension, up to the open: all the host's checks.
  std::function<OpenedFileAnswer(const std::string& path, const framework::Caller& caller)> openFile;
  std::function<void(std::vector<std::string> paths)> filesDropped;
  std::function<void()> lastWindowClosed;
  std::vector<std::string> initScripts;
};

struct WindowSpec {
  std::string label;     // "main"
  std::string url;       // "index.html", relative to the app origin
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

// Prepares the shared web context (scheme, security, automation, the read
// extension and the web process sandbox). Call once after GTK is initialised
// and before any window exists.
void prepareWebContext(WebViewHostDelegate delegate, bool automation);

// Creates and shows a window; an error text when it cannot.
std::optional<std::string> createWindow(const WindowSpec& params);

// The first window created, or nullptr.
GtkWindow* mainWindow();

// The app origin's navigation rule: top-level loads stay on the app origin;
// about: and the app's own blob: documents are allowed too.
bool isAllowedNavigation(std::string_view uri);

}  // namespace lumetra::platform::gtk
