#pragma once
// The extension's whole-file read: the host runs all its checks and opens the
// file on a worker thread, then hands the descriptor back with the reply. The
// user messages are in web_extension/bridge_messages.h.

#include <webkit2/webkit2.h>

namespace lumetra::platform::gtk {

class WebViewHost;

void serveReadFile(WebViewHost& host, WebKitWebView* view, WebKitUserMessage* message);

}  // namespace lumetra::platform::gtk
