#include "host/platform/gtk/web_view_host.h"

#include "host/assets/origin.h"
#include "host/assets/serve.h"
#include "host/permissions/admission.h"
#include "host/framework/page_json.h"
#include "host/platform/gtk/gtk_platform.h"
#include "host/platform/gtk/web_extension/read_message.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

namespace lumetra::platform::gtk {
namespace {

constexpr std::string_view kBridgePath = "/__bridge/";

struct HostState {
  WebViewHostDelegate delegate;
  bool automation = false;
  WebKitWebContext* context = nullptr;
  std::vector<GtkWidget*> windows;
  std::vector<std::pair<WebKitWebView*, std::string>> views;  // view → window label
  WebKitWebView* mainView = nullptr;
  GtkWindow* mainWindow = nullptr;
  gint64 lastRequestUs = 0;  // monotonic time of the page's last bridge request
};

HostState& state() {
  static HostState s;
  return s;
}

std::string labelOf(WebKitWebView* view) {
  for (const auto& [v, label] : state().views) {
    if (v == view) return label;
  }
  return {};
}

// Origin of the document the view shows: scheme://host[:port], or empty.
std::string originOf(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin;
  const char* host = g_uri_get_host(parsed);
  if (host && *host) {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + host;
    if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

framework::Caller callerOf(WebKitWebView* view) { return {labelOf(view), originOf(view)}; }

// ---- scheme ----

void finishWith(WebKitURISchemeRequest* request, int status,
                const std::vector<std::pair<std::string, std::string>>& headers,
                std::vector<std::uint8_t> body) {
  auto* bytes = new std::vector<std::uint8_t>(std::move(body));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soupHeaders = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soupHeaders, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, soupHeaders);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

std::vector<std::uint8_t> readBody(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::uint8_t chunk[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  return body;
}

// Bytes requests of the page: POST app://localhost/__bridge/<cmd> with the JSON arguments as body.
void serveBridgeRequest(WebKitURISchemeRequest* request, std::string_view path) {
  std::string cmd(path.substr(kBridgePath.size()));
  // WebKit names the origin of a cross-origin request (a sandboxed frame's is "null"); the page's own carry none.
  SoupMessageHeaders* requestHeaders = webkit_uri_scheme_request_get_http_headers(request);
  const char* sender = requestHeaders ? soup_message_headers_get_one(requestHeaders, "Origin") : nullptr;
  if (sender && std::string_view(sender) != assets::kAppOrigin) {
    std::string text = assets::utf8Lossy(permissions::notAllowedText(cmd));
    finishWith(request, 403, {{"Content-Type", "text/plain; charset=utf-8"}},
               std::vector<std::uint8_t>(text.begin(), text.end()));
    return;
  }
  std::vector<std::uint8_t> body = readBody(request);
  std::string requestText =
      framework::bridgeRequestText(cmd, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  g_object_ref(request);
  state().lastRequestUs = g_get_monotonic_time();
  const std::string origin(assets::kAppOrigin);
  state().delegate.handleRequest(requestText, callerOf(view), [request, origin](framework::Response response) {
    dispatchToMainThread([request, origin, response = std::move(response)]() mutable {
      std::vector<std::pair<std::string, std::string>> headers{{"Access-Control-Allow-Origin", origin}};
      if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&response.value)) {
        headers.emplace_back("Content-Type", "application/octet-stream");
        finishWith(request, 200, headers, std::move(*bytes));
      } else if (auto* json = std::get_if<std::string>(&response.value)) {
        headers.emplace_back("Content-Type", "application/json");
        finishWith(request, 200, headers, std::vector<std::uint8_t>(json->begin(), json->end()));
      } else {
        const std::string& text = std::get<framework::ErrorText>(response.value).text;
        headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        finishWith(request, 400, headers, std::vector<std::uint8_t>(text.begin(), text.end()));
      }
      g_object_unref(request);
    });
  });
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string_view pathView = path ? path : "";
  if (pathView.starts_with(kBridgePath) && method && g_strcmp0(method, "POST") == 0) {
    serveBridgeRequest(request, pathView);
    return;
  }
  AssetAnswer answer = state().delegate.serveAsset(uri ? uri : "");
  finishWith(request, answer.status, answer.headers, std::move(answer.body));
}

// ---- replies to the extension ----

std::string replyText(const framework::Response& response) {
  if (const auto* json = std::get_if<std::string>(&response.value)) {
    return "{\"ok\":" + *json + "}";
  }
  if (std::holds_alternative<std::vector<std::uint8_t>>(response.value)) {
    return nlohmann::json{{"error", "binary replies travel over the bytes channel"}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return nlohmann::json{{"error", std::get<framework::ErrorText>(response.value).text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- the read extension's requests ----

struct OpenJob {
  WebKitUserMessage* message;
  std::string path;
  framework::Caller caller;
  OpenedFileAnswer answer;
};

void replyToExtension(WebKitUserMessage* message, const char* name, const std::string& text, GUnixFDList* fds) {
  WebKitUserMessage* reply = fds ? webkit_user_message_new_with_fd_list(name, g_variant_new_string(text.c_str()), fds)
                                 : webkit_user_message_new(name, g_variant_new_string(text.c_str()));
  g_object_ref_sink(reply);
  webkit_user_message_send_reply(message, reply);
  g_object_unref(reply);
}

void openOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<OpenJob*>(data);
  job->answer = state().delegate.openFile(job->path, job->caller);
  g_task_return_boolean(task, TRUE);
}

void onOpened(GObject*, GAsyncResult*, gpointer data) {
  auto* job = static_cast<OpenJob*>(data);
  if (job->answer.fd >= 0) {
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&job->answer.fd, 1);  // takes the descriptor
    replyToExtension(job->message, kReadFileOpened, job->answer.path, fds);
    g_object_unref(fds);
  } else {
    replyToExtension(job->message, kReadFileFailed, job->answer.error, nullptr);
  }
  g_object_unref(job->message);
  delete job;
  endHostWork();
}

// A request of the page's main frame, which only the extension can tell apart:
// no script-message handler is registered, so no other frame reaches the host.
void serveInvoke(WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    replyToExtension(message, kInvokeReply, replyText(framework::Response::error("invalid request: not a JSON text")),
                     nullptr);
    return;
  }
  g_object_ref(message);
  state().lastRequestUs = g_get_monotonic_time();
  state().delegate.handleRequest(g_variant_get_string(parameters, nullptr), callerOf(view),
                                 [message](framework::Response response) {
                                   std::string text = replyText(response);
                                   dispatchToMainThread([message, text = std::move(text)] {
                                     replyToExtension(message, kInvokeReply, text, nullptr);
                                     g_object_unref(message);
                                   });
                                 });
}

// The caller is the view the message came from, as the host knows it, never
// anything the web process says; the open runs on a worker thread.
gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kInvokeMessage) == 0) {
    serveInvoke(view, message);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), kReadFileMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    replyToExtension(message, kReadFileFailed, "invalid args `path` for command `fs.readFile`: expected a string",
                     nullptr);
    return TRUE;
  }
  beginHostWork();
  auto* job = new OpenJob{WEBKIT_USER_MESSAGE(g_object_ref(message)), g_variant_get_string(parameters, nullptr),
                          callerOf(view), {}};
  if (!state().delegate.openFile || hostClosing()) {
    job->answer.error = "Command fs.readFile not allowed by ACL";
    onOpened(nullptr, nullptr, job);
    return TRUE;
  }
  GTask* task = g_task_new(nullptr, nullptr, onOpened, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, openOnWorker);
  g_object_unref(task);
  return TRUE;
}

// ---- policy, drops, lifetime ----

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!isAllowedNavigation(uri ? uri : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void onDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** it = uris; *it; ++it) {
    if (gchar* file = g_filename_from_uri(*it, nullptr, nullptr)) {
      paths.emplace_back(file);
      g_free(file);
    }
  }
  g_strfreev(uris);
  if (!paths.empty() && state().delegate.filesDropped) state().delegate.filesDropped(std::move(paths));
}

void onWindowDestroyed(GtkWidget* window, gpointer) {
  auto& s = state();
  std::erase(s.windows, window);
  if (s.windows.empty() && s.delegate.lastWindowClosed) s.delegate.lastWindowClosed();
}

// The web process died (killed, out of memory): the same window loads the page
// again, and the store brings the last book back. Deaths in quick succession
// wait longer each time, so that a book that kills its renderer cannot spin.
void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  static gint64 lastDeath = 0;
  static int quickDeaths = 0;
  gint64 now = g_get_monotonic_time();
  quickDeaths = lastDeath && now - lastDeath < 60 * G_USEC_PER_SEC ? quickDeaths + 1 : 0;
  lastDeath = now;
  guint delay = quickDeaths == 0 ? 0 : std::min(1000u << std::min(quickDeaths - 1, 5), 30000u);
  g_object_ref(view);
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay, [](gpointer data) -> gboolean {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(data));
    return G_SOURCE_REMOVE;
  }, view, g_object_unref);
}

// Closing hides the window first: the page, now hidden, writes what it still holds, and the
// window goes once the bridge has been quiet for a moment, at most a second after the close.
constexpr gint64 kCloseQuietUs = 150'000;
constexpr gint64 kCloseGraceUs = 1'000'000;

struct PendingClose {
  GtkWidget* window;
  gint64 sinceUs;
};

gboolean closeWhenQuiet(gpointer data) {
  auto* pending = static_cast<PendingClose*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool quiet = now - std::max(state().lastRequestUs, pending->sinceUs) >= kCloseQuietUs;
  if (!quiet && now - pending->sinceUs < kCloseGraceUs) return G_SOURCE_CONTINUE;
  gtk_widget_destroy(pending->window);
  delete pending;
  return G_SOURCE_REMOVE;
}

void closeWindow(GtkWidget* window) {
  if (!gtk_widget_get_visible(window)) return;  // already closing
  gtk_widget_hide(window);
  g_timeout_add(50, closeWhenQuiet, new PendingClose{window, g_get_monotonic_time()});
}

gboolean onDeleteEvent(GtkWidget* window, GdkEvent*, gpointer) {
  closeWindow(window);
  return TRUE;
}

void onViewClose(WebKitWebView* view, gpointer) { closeWindow(gtk_widget_get_toplevel(GTK_WIDGET(view))); }

// The session may ask before the loop's ready step has made the window: let it run until it has.
WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer) {
  while (!state().mainView) g_main_context_iteration(nullptr, TRUE);
  return state().mainView;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "lumetra-e-book-reader");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateWebView), nullptr);
}

WebKitWebView* createView(const WindowSpec& params) {
  auto& s = state();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& script : s.delegate.initScripts) {
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            s.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(onViewClose), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(onDragDataReceived), nullptr);
  g_signal_connect(view, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
  s.views.emplace_back(view, params.label);
  return view;
}

// <folder of the executable>/web-extensions, when it is there.
std::optional<std::string> webExtensionsFolder() {
  char* executable = g_file_read_link("/proc/self/exe", nullptr);
  if (!executable) return std::nullopt;
  char* folder = g_path_get_dirname(executable);
  char* extensions = g_build_filename(folder, kWebExtensionsFolder, nullptr);
  std::optional<std::string> result;
  if (g_file_test(extensions, G_FILE_TEST_IS_DIR)) result = extensions;
  g_free(extensions);
  g_free(folder);
  g_free(executable);
  return result;
}

}  // namespace

GtkWindow* mainWindow() { return state().mainWindow; }

bool isAllowedNavigation(std::string_view uri) {
  const std::string origin(assets::kAppOrigin);
  if (uri == origin || uri.starts_with(origin + "/")) return true;
  if (uri.starts_with("about:")) return true;
  if (uri.starts_with("blob:" + origin + "/")) return true;
  return false;
}

void prepareWebContext(WebViewHostDelegate delegate, bool automation) {
  auto& s = state();
  s.delegate = std::move(delegate);
  s.automation = automation;
  s.context = webkit_web_context_get_default();
  // The web process renders book files from anywhere: it runs in WebKit's sandbox,
  // which sees the extension's folder read-only.
  webkit_web_context_set_sandbox_enabled(s.context, TRUE);
  if (std::optional<std::string> extensions = webExtensionsFolder()) {
    webkit_web_context_set_web_extensions_directory(s.context, extensions->c_str());
    webkit_web_context_add_path_to_sandbox(s.context, extensions->c_str(), TRUE);
  }
  if (automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(onAutomationStarted), nullptr);
  }
  webkit_web_context_register_uri_scheme(s.context, std::string(assets::kAppScheme).c_str(), onSchemeRequest,
                                         nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(assets::kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(assets::kAppScheme).c_str());
}

std::optional<std::string> createWindow(const WindowSpec& params) {
  auto& s = state();
  if (!s.context) return "the web context is not prepared";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), params.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(params.width), static_cast<int>(params.height));
  gtk_window_set_resizable(GTK_WINDOW(window), params.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), params.decorations);
  gtk_window_set_accept_focus(GTK_WINDOW(window), params.focus);
  if (!params.iconRgba.empty() && params.iconWidth > 0 && params.iconHeight > 0) {
    // Borrowed pixels: the pixbuf refers to the compiled-in constant and frees nothing.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(params.iconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, params.iconWidth,
                                               params.iconHeight, params.iconWidth * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }

  WebKitWebView* view = createView(params);
  // The minimum is the inner size: the view, not the frame, is kept at least this large.
  gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(params.minWidth.value_or(-1)),
                              static_cast<int>(params.minHeight.value_or(-1)));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (!s.mainView) {
    s.mainView = view;
    s.mainWindow = GTK_WINDOW(window);
  }
  s.windows.push_back(window);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), nullptr);

  std::string url = std::string(assets::kAppOrigin) + "/" + params.url;
  webkit_web_view_load_uri(view, url.c_str());
  if (params.visible) gtk_widget_show_all(window);
  if (params.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  return std::nullopt;
}

}  // namespace lumetra::platform::gtk
