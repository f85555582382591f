#pragma once
// The webview host framework's platform-neutral application: the registered
// services, the admission check and the request bridge. The platform layer
// owns the window and the event loop and calls in here.
//
// Contract with host/platform/gtk (keep these signatures):
//   ApplicationBuilder builder;                       // framework defaults
//   builder.registerService(std::make_unique<...>());  // store, dialog, fs in that order
//   Result<Application> app = std::move(builder).build(std::move(context), platform);
//   app->handleRequest(json, caller, responder);      // from the page, any thread
//   app->initScripts();                               // injected into every page at document start
//   app->addDroppedPaths(paths);                      // files/folders dropped on the window (main thread)
//   app->exit();                                      // exit event: services save (main thread)

#include "host/framework/bridge_types.h"
#include "host/framework/platform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::context {
struct ApplicationContext;
}

namespace lumetra::framework {

class Application;

}  // namespace lumetra::framework
