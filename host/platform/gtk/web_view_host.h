#pragma once
// The web views of the host: the shared web context, window "main" and its
// view, and what the page's requests need to know of the view they came from.
// The channels and the window live in files of their own beside this one.

#include "host/common/scheme_response.h"
#include "host/framework/bridge_types.h"
#include "host/framework/error.h"
#include "host/platform/gtk/drops.h"
#include "host/platform/gtk/life_cycle.h"
#include "host/platform/gtk/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::platform::gtk {

// A file opened for the page's descriptor read: the descriptor (the receiver
// closes it), the path that failure texts name and the size the open checked,
// which is all the receiver reads; or, with fd -1, the failure text.
struct OpenedFileAnswer {
  int fd = -1;
  std::string path;
  std::uint64_t size = 0;
  std::string error;
};

// What the views need from the rest of the host; every callback runs on the
// main thread, except openFile, which runs on a worker thread.
struct WebViewHostDelegate {
  std::function<common::SchemeResponse(std::string_view uri)> serveAsset;
  std::function<void(std::string requestJson, framework::Caller caller, framework::Responder respond)> handleRequest;
  // fs.readFile for the bridge extension, up to the open: all the host's checks.
  std::function<OpenedFileAnswer(const std::string& path, const framework::Caller& caller)> openFile;
  DropHandler filesDropped;
  std::function<void()> lastWindowClosed;
  std::vector<std::string> initScripts;
};

class WebViewHost {
 public:
  // Prepares the shared web context (scheme, security, automation, the read
  // extension and the web process sandbox). Make one, once GTK is initialised
  // and before any window exists; it lives as long as the context.
  WebViewHost(WebViewHostDelegate delegate, bool automation);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Creates and shows a window; the error when it cannot.
  std::optional<framework::Error> createWindow(const WindowOptions& options);

  // The first window created while it is there, or nullptr.
  GtkWindow* mainWindow() const { return m_mainWindow; }

  const WebViewHostDelegate& delegate() const { return m_delegate; }

  // Who sent a request, from the view it came from.
  framework::Caller callerOf(WebKitWebView* view) const;

  // The requests in flight, the close and the last request: what the end of the run waits for.
  LifeCycle& life() { return m_life; }

 private:
  struct View {
    WebKitWebView* view;
    std::string label;
  };

  WebKitWebView* createView(const std::string& label);
  void closeWindow(GtkWidget* window);
  void forgetView(WebKitWebView* view);
  void forgetWindow(GtkWidget* window);
  void reloadAfterCrash(WebKitWebView* view);

  static gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer host);
  static gboolean onDeleteEvent(GtkWidget* window, GdkEvent*, gpointer host);
  static void onViewClose(WebKitWebView* view, gpointer host);
  static void onViewDestroyed(GtkWidget* view, gpointer host);
  static void onWindowDestroyed(GtkWidget* window, gpointer host);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer host);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer host);
  static WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer host);

  WebViewHostDelegate m_delegate;
  bool m_automation = false;
  WebKitWebContext* m_context = nullptr;  // ours, for the life of the program
  std::vector<View> m_views;
  std::vector<GtkWidget*> m_windows;
  WebKitWebView* m_mainView = nullptr;
  GtkWindow* m_mainWindow = nullptr;
  bool m_mainCreated = false;
  LifeCycle m_life;
  gint64 m_lastCrashUs = 0;
  int m_quickCrashes = 0;
};

}  // namespace lumetra::platform::gtk
