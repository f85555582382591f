#pragma once
// The extension's invoke: a JSON request of the page's main frame, answered
// with {"ok": value} or {"error": text}. The user messages are in
// web_extension/bridge_messages.h.

#include <gio/gunixfdlist.h>
#include <webkit2/webkit2.h>

#include <string>

namespace lumetra::platform::gtk {

class WebViewHost;

void serveInvoke(WebViewHost& host, WebKitWebView* view, WebKitUserMessage* message);

// Answers a message of the extension with its parameters (a floating reference,
// which the reply takes) and, when given, descriptors.
void replyToExtension(WebKitUserMessage* message, const char* name, GVariant* parameters, GUnixFDList* fds = nullptr);
// The same with one text as the parameters.
void replyToExtension(WebKitUserMessage* message, const char* name, const std::string& text);

}  // namespace lumetra::platform::gtk
