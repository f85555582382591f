#pragma once
// The engine's settings for a reader of local documents: the app has no network
// peers, so nothing in the engine connects outside it, whatever a page asks for.

#include <webkit2/webkit2.h>

#include <span>
#include <string_view>

namespace lumetra::platform::gtk {

// The web context of the app's views (the caller owns it): its network session
// reaches no host at all. The cache model stays the engine's default: the views
// load nothing through the network session, so its caches stay empty.
WebKitWebContext* newWebContext();

// The engine's feature switches, by identifier, of what loads or connects ahead
// of a request: preconnect, DNS prefetch, prefetch and preload.
std::span<const std::string_view> speculativeLoadFeatures();

// Whether the engine paints on the CPU: WEBKIT_SKIA_ENABLE_CPU_RENDERING set, and not to "0".
bool paintsOnCpu();

// Turns those features off in a view's settings; a switch the engine does not
// know by that name is named on stderr. The number of switches turned off.
// Where the engine paints on the CPU, the view also paints without compositing,
// unless it is controlled by automation.
int applyEngineSettings(WebKitSettings* settings, bool automation = false);

}  // namespace lumetra::platform::gtk
