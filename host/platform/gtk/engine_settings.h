#pragma once
// The engine's settings for a reader of local documents: the app has no network
// peers, so nothing in the engine connects outside it, whatever a page asks for.

#include <webkit2/webkit2.h>

namespace lumetra::platform::gtk {

// The web context of the app's views (the caller owns it): its network session
// reaches no host at all, and the web process keeps no browser caches.
WebKitWebContext* newWebContext();

// Turns off, in a view's settings, what loads or connects ahead of a request:
// preconnect, DNS prefetch, prefetch and preload.
void applyEngineSettings(WebKitSettings* settings);

}  // namespace lumetra::platform::gtk
