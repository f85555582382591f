/*
 * Serves the app's own URI scheme from the delegate's assets. registerAppScheme passes the host as
 * the handler's data, so the host must outlive the context. onSchemeRequest refuses any method
 * other than GET and otherwise turns the delegate's SchemeResponse into a WebKit response through
 * finishWith.
 */
#include "host/platform/gtk/scheme_handler.h"

#include "host/framework/wire.h"
#include "host/platform/gtk/web_view_host.h"

#include <libsoup/soup.h>

#include <string>

namespace lumetra::platform::gtk {
namespace {

void finishWith(WebKitURISchemeRequest* request, common::SchemeResponse answer) {
  // The body moves to the heap without copying and is freed by the GBytes free function once the
  // engine has finished with the stream.
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The header comparison ignores case, so "content-type" also sets the response's content type.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  // g_steal_pointer passes the headers to the response, so g_autoptr does not free them as well.
  webkit_uri_scheme_response_set_http_headers(response, static_cast<SoupMessageHeaders*>(g_steal_pointer(&headers)));
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<WebViewHost*>(data);
  // The page's assets are all there is: any other method is refused, its body never read.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request that reports no method is served as if it were GET.
  if (method && g_strcmp0(method, "GET") != 0) {
    const std::string_view text = "only GET is served";
    // For example a POST gets status 405 with a plain-text "only GET is served" body.
    return finishWith(request, {405, {{"Content-Type", "text/plain; charset=utf-8"}}, {text.begin(), text.end()}});
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A missing URI is passed on as an empty string, leaving the delegate to answer it.
  finishWith(request, host.delegate().serveAsset(uri ? uri : ""));
}

}  // namespace

void registerAppScheme(WebKitWebContext* context, WebViewHost& host) {
  const std::string scheme(wire::kAppScheme);
  // No destroy notify is given, so the context never releases the host pointer.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onSchemeRequest, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // Marked secure and CORS-enabled so pages on this scheme are treated as secure and can make
  // cross-origin requests to it.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lumetra::platform::gtk
