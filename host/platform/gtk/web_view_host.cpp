/*
 * Sets up the one shared web context (sandbox, extension folder, automation, app scheme) and makes
 * each window's web view with its scripts, settings and signal handlers. The views and windows are
 * kept in lists so that requests can be traced to the view they came from, and so that the end of
 * the last window can be reported. Bridge messages from the web process go to serveInvoke or
 * serveReadFile with the view they arrived on. A renderer that dies is reloaded after a delay that
 * grows with quick repeats. An automation session is given the main view once the first window
 * exists.
 */
#include "host/platform/gtk/web_view_host.h"

#include "host/framework/navigation.h"
#include "host/framework/origin.h"
#include "host/framework/wire.h"
#include "host/platform/gtk/engine_settings.h"
#include "host/platform/gtk/extension_folder.h"
#include "host/platform/gtk/message_channel.h"
#include "host/platform/gtk/read_channel.h"
#include "host/platform/gtk/scheme_handler.h"
#include "host/platform/gtk/web_extension/bridge_messages.h"

#include <algorithm>

namespace lumetra::platform::gtk {
namespace {

// A crash less than this long after the previous one counts as a quick repeat.
constexpr gint64 kQuickCrashUs = 60 * G_USEC_PER_SEC;
constexpr guint kMaxReloadDelayMs = 30000;

// New windows are always refused, and so are navigations whose URI isAllowedNavigation rejects (a
// missing URI is checked as empty). TRUE means the decision is made here; FALSE leaves every other
// decision to WebKit.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!framework::isAllowedNavigation(uri ? uri : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

WebViewHost::WebViewHost(WebViewHostDelegate delegate, bool automation)
    : m_delegate(std::move(delegate)), m_automation(automation), m_context(newWebContext()) {
  // The web process renders book files from anywhere: it runs in WebKit's sandbox,
  // which sees the extension's folder read-only.
  webkit_web_context_set_sandbox_enabled(m_context, TRUE);
  // With no extensions folder, no extensions directory is set. The folder is added to the sandbox
  // read-only (the TRUE).
  if (std::optional<std::string> extensions = webExtensionsFolder()) {
    webkit_web_context_set_web_extensions_directory(m_context, extensions->c_str());
    webkit_web_context_add_path_to_sandbox(m_context, extensions->c_str(), TRUE);
  }
  if (automation) {
    webkit_web_context_set_automation_allowed(m_context, TRUE);
    // `this` is the signal's data, so the host must outlive the context.
    g_signal_connect(m_context, "automation-started", G_CALLBACK(onAutomationStarted), this);
  }
  registerAppScheme(m_context, *this);
}

// A view missing from m_views gets an empty label. The origin comes from the view's current URI,
// so it follows navigation.
framework::Caller WebViewHost::callerOf(WebKitWebView* view) const {
  auto known = std::find_if(m_views.begin(), m_views.end(), [view](const View& v) { return v.view == view; });
  const char* uri = webkit_web_view_get_uri(view);
  return {known == m_views.end() ? std::string() : known->label, framework::originOf(uri ? uri : "")};
}

WebKitWebView* WebViewHost::createView(const std::string& label) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  for (const auto& script : m_delegate.initScripts) {
    // Each view has its own content manager, and every init script runs only in the top frame, at
    // document start.
    g_autoptr(WebKitUserScript) user =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
  }

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  applyEngineSettings(settings, m_automation);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            m_automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(onViewClose), this);
  g_signal_connect(view, "destroy", G_CALLBACK(onViewDestroyed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  // The bridge extension's messages arrive here, with `this` as the data, so the host must outlive
  // every view.
  g_signal_connect(view, "user-message-received", G_CALLBACK(onUserMessage), this);
  acceptDrops(view, &m_delegate.filesDropped);
  // Recorded so that callerOf can find the label.
  m_views.push_back({view, label});
  return view;
}

std::optional<framework::Error> WebViewHost::createWindow(const WindowOptions& options) {
  WebKitWebView* view = createView(options.label);
  GtkWidget* window = newWindow(options, GTK_WIDGET(view));
  // The first window becomes main. m_mainCreated stays true after it closes, which keeps
  // onAutomationCreateWebView from waiting again.
  if (!m_mainView) {
    m_mainView = view;
    m_mainWindow = GTK_WINDOW(window);
    m_mainCreated = true;
  }
  m_windows.push_back(window);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), this);

  // For example, a url of "index.html" loads the app origin followed by "/index.html".
  const std::string url = std::string(wire::kAppOrigin) + "/" + options.url;
  webkit_web_view_load_uri(view, url.c_str());
  if (options.visible) gtk_widget_show_all(window);
  if (options.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  return std::nullopt;
}

// The window is not destroyed here; closeWhenQuiet gets it together with the life cycle.
void WebViewHost::closeWindow(GtkWidget* window) { closeWhenQuiet(window, m_life); }

void WebViewHost::forgetView(WebKitWebView* view) {
  std::erase_if(m_views, [view](const View& v) { return v.view == view; });
  if (view == m_mainView) m_mainView = nullptr;
}

void WebViewHost::forgetWindow(GtkWidget* window) {
  std::erase(m_windows, window);
  if (GTK_WINDOW(window) == m_mainWindow) m_mainWindow = nullptr;
  // Fires each time the list becomes empty, and only when a callback was given.
  if (m_windows.empty() && m_delegate.lastWindowClosed) m_delegate.lastWindowClosed();
}

// The web process died (killed, out of memory): the same window loads the page
// again, and the store brings the last book back. Deaths in quick succession
// wait longer each time, so that a book that kills its renderer cannot spin.
void WebViewHost::reloadAfterCrash(WebKitWebView* view) {
  const gint64 now = g_get_monotonic_time();
  // The first crash, or one more than 60 s after the previous, reloads at once. Each quick repeat
  // delays longer: 1000, 2000, 4000, 8000, 16000 ms, then 32000 capped to 30000 from the sixth on.
  m_quickCrashes = m_lastCrashUs && now - m_lastCrashUs < kQuickCrashUs ? m_quickCrashes + 1 : 0;
  m_lastCrashUs = now;
  const guint delay = m_quickCrashes == 0 ? 0 : std::min(1000u << std::min(m_quickCrashes - 1, 5), kMaxReloadDelayMs);
  // The timeout holds a reference to the view, so the view is still there when the reload runs,
  // and it is released afterwards.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay,
      [](gpointer data) -> gboolean {
        webkit_web_view_reload(WEBKIT_WEB_VIEW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

// The caller is the view the message came from, as the host knows it, never
// anything the web process says.
gboolean WebViewHost::onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer host) {
  // TRUE claims the message. Names other than the two bridge messages return FALSE and are left to
  // WebKit.
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kInvokeMessage) == 0) {
    serveInvoke(*static_cast<WebViewHost*>(host), view, message);
    return TRUE;
  }
  if (g_strcmp0(name, kReadFileMessage) == 0) {
    serveReadFile(*static_cast<WebViewHost*>(host), view, message);
    return TRUE;
  }
  return FALSE;
}

gboolean WebViewHost::onDeleteEvent(GtkWidget* window, GdkEvent*, gpointer host) {
  static_cast<WebViewHost*>(host)->closeWindow(window);
  // TRUE stops GTK from destroying the window at once; closeWindow decides when it goes.
  return TRUE;
}

void WebViewHost::onViewClose(WebKitWebView* view, gpointer host) {
  static_cast<WebViewHost*>(host)->closeWindow(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void WebViewHost::onViewDestroyed(GtkWidget* view, gpointer host) {
  static_cast<WebViewHost*>(host)->forgetView(WEBKIT_WEB_VIEW(view));
}

void WebViewHost::onWindowDestroyed(GtkWidget* window, gpointer host) {
  static_cast<WebViewHost*>(host)->forgetWindow(window);
}

void WebViewHost::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer host) {
  // A process ended through the API is not reloaded.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) static_cast<WebViewHost*>(host)->reloadAfterCrash(view);
}

void WebViewHost::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer host) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, "lumetra-e-book-reader");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateWebView), host);
}

// The session may ask before the loop's ready step has made the window: let it run until it has.
WebKitWebView* WebViewHost::onAutomationCreateWebView(WebKitAutomationSession*, gpointer data) {
  auto* host = static_cast<WebViewHost*>(data);
  while (!host->m_mainCreated) g_main_context_iteration(nullptr, TRUE);
  return host->m_mainView;
}

}  // namespace lumetra::platform::gtk
