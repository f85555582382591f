#include "host/platform/gtk/scheme_handler.h"

#include "host/framework/bytes_channel.h"
#include "host/framework/page_json.h"
#include "host/framework/wire.h"
#include "host/platform/gtk/gobject_hold.h"
#include "host/platform/gtk/gtk_platform.h"
#include "host/platform/gtk/web_view_host.h"

#include <libsoup/soup.h>

#include <string>

namespace lumetra::platform::gtk {
namespace {

void finishWith(WebKitURISchemeRequest* request, common::SchemeResponse answer) {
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
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, static_cast<SoupMessageHeaders*>(g_steal_pointer(&headers)));
  webkit_uri_scheme_request_finish_with_response(request, response);
}

std::string readBody(WebKitURISchemeRequest* request) {
  std::string body;
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char chunk[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  return body;
}

std::optional<std::string_view> originHeader(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (!origin) return std::nullopt;
  return origin;
}

void serveBytesChannel(WebViewHost& host, WebKitURISchemeRequest* request, const std::string& command) {
  if (auto refusal = framework::refuseForeignSender(command, originHeader(request))) {
    return finishWith(request, std::move(*refusal));
  }
  std::string requestText = framework::bridgeRequestText(command, readBody(request));
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  host.noteRequest();
  host.delegate().handleRequest(
      requestText, host.callerOf(view), [request = holdObject(request)](framework::Response response) mutable {
        dispatchToMainThread([request = std::move(request), response = std::move(response)]() mutable {
          finishWith(request.get(), framework::bytesChannelResponse(std::move(response)));
        });
      });
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<WebViewHost*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (auto command = framework::bytesChannelCommand(method ? method : "", path ? path : "")) {
    return serveBytesChannel(host, request, *command);
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  finishWith(request, host.delegate().serveAsset(uri ? uri : ""));
}

}  // namespace

void registerAppScheme(WebKitWebContext* context, WebViewHost& host) {
  const std::string scheme(wire::kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onSchemeRequest, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lumetra::platform::gtk
