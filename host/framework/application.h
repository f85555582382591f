#pragma once
// The webview host framework's platform-neutral application: the registered
// services, the admission check and the request bridge. host/app/run.cpp builds
// it and hands its calls to the platform layer (host/platform/gtk), which owns
// the window, the event loop and the end of the run:
//   ApplicationBuilder builder;                        // framework defaults
//   builder.registerService(std::make_unique<...>());  // store, dialog, fs in that order
//   auto app = std::move(builder).build(settings, platform);  // Result<std::unique_ptr<Application>>
//   (*app)->handleRequest(json, caller, responder);    // from the page's channels, any thread
//   (*app)->initScripts();                             // injected into every page at document start
//   (*app)->addDroppedPaths(paths);                    // files/folders dropped on the window (main thread)
//   (*app)->exit();                                    // exit event, once no request is in flight: services save
//
// A successful reply's Response carries the JSON text of the value alone; the
// transport wraps it as {"ok": <value>}. A failure carries the error text.

#include "host/framework/bridge_types.h"
#include "host/framework/platform.h"
#include "host/framework/result.h"
#include "host/framework/service.h"
#include "host/framework/wire.h"
#include "host/permissions/permission_set.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::framework {

// What the application takes from the application context (host/context).
struct ApplicationSettings {
  permissions::PermissionSet permissions;
  std::string identifier;  // names the app data folder
  std::string localOrigin = std::string(wire::kAppOrigin);
};

class Application;

class ApplicationBuilder {
 public:
  ApplicationBuilder();
  ~ApplicationBuilder();
  ApplicationBuilder(ApplicationBuilder&&) noexcept;
  ApplicationBuilder& operator=(ApplicationBuilder&&) noexcept;

  // Services are initialised, and see each other, in registration order.
  ApplicationBuilder& registerService(std::unique_ptr<Service> service);

  // The application, or why it could not be built.
  Result<std::unique_ptr<Application>> build(ApplicationSettings settings, Platform& platform) &&;

 private:
  std::vector<std::unique_ptr<Service>> m_services;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Parses the request, runs the admission check, then hands it to its
  // service on a worker thread. Never throws; `respond` is called exactly
  // once, from any thread (for a refusal, before this returns).
  void handleRequest(std::string_view requestJson, const Caller& caller, Responder respond) noexcept;

  // The services' start-up scripts, in registration order.
  std::vector<std::string> initScripts() const;

  void addDroppedPaths(std::vector<std::string> paths);

  // The exit event: every service in registration order. Never throws.
  void exit() noexcept;

  const ServiceRegistry& services() const;

 private:
  struct Impl;
  explicit Application(std::unique_ptr<Impl> impl);
  friend class ApplicationBuilder;

  std::unique_ptr<Impl> m_impl;
};

}  // namespace lumetra::framework
