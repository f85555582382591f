#pragma once
// A service of the framework: a named set of operations that the bridge
// routes "service.operation" requests to.

#include "host/framework/bridge_types.h"
#include "host/framework/platform.h"
#include "host/permissions/permission_set.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::framework {

struct ServiceRequest {
  std::string command;      // "store.get"
  std::string operation;    // "get"
  nlohmann::json args;      // always an object
  std::vector<int> scopes;  // the scopes the admitting grants name
};

class ServiceRegistry;

// What a service receives when the application is built. Everything
// referred to lives as long as the application.
struct ServiceContext {
  Platform& platform;
  const permissions::PermissionSet& permissions;
  const std::string& identifier;  // the application identifier, e.g. "com.lumetra.ebook.reader"
  ServiceRegistry& services;
};

// How the bridge runs a service's requests: any number at once on the
// worker threads, or one after another in the order they arrived.
enum class Threading { Concurrent, InOrder };

class Service {
 public:
  virtual ~Service() = default;

  virtual std::string_view name() const = 0;
  virtual Threading threading() const { return Threading::Concurrent; }

  // Called once while the application is built; an error fails the build.
  virtual std::optional<Error> initialize(ServiceContext& context) = 0;

  // Runs on a worker thread. `respond` is called exactly once, from any thread.
  virtual void handle(ServiceRequest request, Responder respond) = 0;

  // A script the page runs at document start; empty for none.
  virtual std::string initScript() const { return {}; }

  // Files and folders dropped onto the window (main thread).
  virtual void onDroppedPaths(const std::vector<std::string>& paths) { (void)paths; }

  // The exit event (main thread). Must not throw.
  virtual void onExit() {}
};

class ServiceRegistry {
 public:
  Service* find(std::string_view name) const;

  template <class T>
  T* find() const {
    for (const auto& service : m_services) {
      if (auto* typed = dynamic_cast<T*>(service.get())) return typed;
    }
    return nullptr;
  }

  const std::vector<std::unique_ptr<Service>>& all() const { return m_services; }
  void add(std::unique_ptr<Service> service) { m_services.push_back(std::move(service)); }

 private:
  std::vector<std::unique_ptr<Service>> m_services;
};

// The JSON text of a successful reply's value.
Response jsonResponse(const nlohmann::json& value);

}  // namespace lumetra::framework
