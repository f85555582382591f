#pragma once
// The app:// scheme: the page's assets, nothing else.

#include <webkit2/webkit2.h>

namespace lumetra::platform::gtk {

class WebViewHost;

// Registers the scheme on `context` as secure and CORS-enabled (never as local:
// that breaks module workers). `host` outlives the context's requests.
void registerAppScheme(WebKitWebContext* context, WebViewHost& host);

}  // namespace lumetra::platform::gtk
