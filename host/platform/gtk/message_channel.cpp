/*
 * Serves the page's invoke requests and sends replies to the web extension. serveInvoke checks the
 * message, refuses it while closing, and hands the JSON text to the delegate with a responder. The
 * responder may run on any thread: it moves the reply to the main thread, and it keeps both the
 * message and the request's Work until the reply is sent.
 */
#include "host/platform/gtk/message_channel.h"

#include "host/framework/reply.h"
#include "host/framework/wire.h"
#include "host/platform/gtk/gobject_hold.h"
#include "host/platform/gtk/gtk_platform.h"
#include "host/platform/gtk/web_extension/bridge_messages.h"
#include "host/platform/gtk/web_view_host.h"

namespace lumetra::platform::gtk {

void replyToExtension(WebKitUserMessage* message, const char* name, GVariant* parameters, GUnixFDList* fds) {
  // New user messages start with a floating reference; sinking it lets g_autoptr release the reply
  // after it is sent.
  g_autoptr(WebKitUserMessage) reply = WEBKIT_USER_MESSAGE(g_object_ref_sink(
      fds ? webkit_user_message_new_with_fd_list(name, parameters, fds) : webkit_user_message_new(name, parameters)));
  webkit_user_message_send_reply(message, reply);
}

void replyToExtension(WebKitUserMessage* message, const char* name, const std::string& text) {
  replyToExtension(message, name, g_variant_new_string(text.c_str()));
}

// A request of the page's main frame, which only the extension can tell apart:
// no script-message handler is registered, so no other frame reaches the host.
void serveInvoke(WebViewHost& host, WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    // A parameter that is missing or not a string is answered with the not-JSON error, the same as
    // text that does not parse.
    return replyToExtension(message, kInvokeReply,
                            framework::replyText(framework::Response::error(wire::kNotJsonText)));
  }
  // Checked before beginRequest, so a refused request is never counted as work in flight.
  if (host.life().closing()) {
    return replyToExtension(message, kInvokeReply,
                            framework::replyText(framework::Response::error(LifeCycle::kClosingText)));
  }
  host.delegate().handleRequest(
      g_variant_get_string(parameters, nullptr), host.callerOf(view),
      [message = holdObject(message), work = host.life().beginRequest()](framework::Response response) mutable {
        // Work is copied into the main-thread task, so the request stays in flight until the reply
        // has gone out, not just until the delegate answers.
        dispatchToMainThread([message = std::move(message), work, text = framework::replyText(response)] {
          replyToExtension(message.get(), kInvokeReply, text);
        });
      });
}

}  // namespace lumetra::platform::gtk
