#pragma once
// The configuration record compiled into the executable: identity, the one
// window, security, build and bundle settings. Settings that only serve other
// operating systems have no field here.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::context {

inline constexpr std::string_view kProductName = "Lumetra E-Book Reader";
inline constexpr std::string_view kVersion = LUMETRA_VERSION;  // package.json's, set by the build
inline constexpr std::string_view kIdentifier = "com.lumetra.ebook.reader";
inline constexpr std::string_view kPackageName = "lumetra-e-book-reader";
inline constexpr std::string_view kMainWindowLabel = "main";

// One window. Sizes are logical pixels, the window's inner size.
struct WindowConfig {
  std::string label;
  bool create = true;  // created when the event loop is ready
  std::string url;     // app-relative page
  std::string title;
  double width = 800;
  double height = 600;
  double minWidth = 0;
  double minHeight = 0;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool dragDropEnabled = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  bool javascriptDisabled = false;
  std::optional<bool> preventOverflow;
  std::optional<std::string> userAgent;
  std::optional<std::string> theme;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  std::optional<bool> devtools;
  std::optional<std::string> backgroundColor;
  std::optional<std::string> dataDirectory;
};

enum class BridgePattern { Direct };

struct AssetProtocolConfig {
  bool enable = false;
  std::vector<std::string> scope;
};

struct SecurityConfig {
  std::optional<std::string> csp;     // none: the page is served without a policy
  std::optional<std::string> devCsp;  // none in development either
  std::vector<std::pair<std::string, std::string>> headers;
  bool freezePrototype = false;
  bool dangerousDisableAssetCspModification = false;
  AssetProtocolConfig assetProtocol;
  BridgePattern pattern = BridgePattern::Direct;
  std::vector<std::string> capabilities;  // the compiled-in permission set applies
};

struct BuildConfig {
  std::string frontendDist;  // relative to the host's project
  std::string devUrl;        // loopback address of a development server
  std::optional<std::string> beforeDevCommand;
  std::optional<std::string> beforeBuildCommand;
  std::optional<std::string> beforeBundleCommand;
  std::vector<std::string> features;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> homepage;
  std::optional<std::string> category;
  std::optional<std::string> shortDescription;
  std::optional<std::string> longDescription;
  std::vector<std::string> resources;
  std::vector<std::string> externalBinaries;
  std::vector<std::string> fileAssociations;
};

struct ApplicationConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::optional<std::string> mainBinaryName;

  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool trayIcon = false;
  bool withGlobalBridge = false;  // the page brings its own bindings

  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json> services;  // per-service settings: none
};

// The one configuration of this program.
ApplicationConfig applicationConfig();

}  // namespace lumetra::context
