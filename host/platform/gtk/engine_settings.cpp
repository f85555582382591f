#include "host/platform/gtk/engine_settings.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace lumetra::platform::gtk {
namespace {

// A proxy with no host: every connection of the network session, to any host,
// fails while the proxy's address is looked up, before a socket opens. The
// app's own scheme never goes through the network session.
constexpr const char* kNoPeerProxy = "none://";

// Engine features that open connections ahead of any request.
constexpr std::string_view kSpeculativeLoads[] = {"LinkPreconnect", "LinkDNSPrefetch", "LinkPrefetch", "LinkPreload",
                                                  "LinkPreconnectEarlyHints"};

// The engine's switch of CPU painting, set by the user or by the host where there is no GPU.
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

WebKitWebContext* newWebContext() {
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, nullptr));
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(kNoPeerProxy, nullptr);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  return context;
}

std::span<const std::string_view> speculativeLoadFeatures() { return kSpeculativeLoads; }

bool paintsOnCpu() {
  const char* value = g_getenv(kCpuPainting);
  return value && g_strcmp0(value, "0") != 0;
}

int applyEngineSettings(WebKitSettings* settings, bool automation) {
  // Composited layers painted on the CPU cost memory and time and show nothing more: the
  // view paints into one surface instead. Under automation it keeps them: without them the
  // engine's WebDriver screenshot never answers.
  if (paintsOnCpu() && !automation) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  int turnedOff = 0;
  for (std::string_view off : kSpeculativeLoads) {
    bool found = false;
    for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (webkit_feature_get_identifier(feature) != off) continue;
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
      found = true;
      ++turnedOff;
    }
    if (!found) {
      // Renamed or gone in this engine: the load it stood for may start again.
      std::fprintf(stderr, "lumetra: the engine has no feature \"%s\" to turn off\n", std::string(off).c_str());
    }
  }
  return turnedOff;
}

}  // namespace lumetra::platform::gtk
