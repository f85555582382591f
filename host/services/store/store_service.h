#pragma once
// The key-value store service: stores opened by file name in the app data
// folder, saved on request, 100 ms after the last change and at exit.
//
// Operations (args → reply): load {path} → path, get_store {path} → path or
// null, get {path,key[,member]} → [value, exists], set {path,key[,member],value}
// → null (with member: one member of the key's object, so that one entry of a
// large map crosses the bridge alone; a value nested too deep is refused),
// delete {path,key} → boolean, has {path,key} → boolean, clear, reset,
// reload, save {path} → null, keys, values, entries ([[key, value], ...]),
// length {path}. The handle is the store's file name.

#include "host/framework/result.h"
#include "host/framework/service.h"
#include "host/services/store/save_scheduler.h"
#include "host/services/store/store.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace lumetra::services::store {

inline constexpr std::chrono::milliseconds kAutoSaveDelay{100};

// A name without separators that is not "." or "..".
bool isPlainFileName(std::string_view name);

class StoreService final : public framework::Service {
 public:
  explicit StoreService(std::chrono::milliseconds autoSaveDelay = kAutoSaveDelay, Warn warn = warnOnStandardError);

  std::string_view name() const override { return "store"; }
  framework::Threading threading() const override { return framework::Threading::InOrder; }
  std::optional<framework::Error> initialize(framework::ServiceContext& context) override;
  void handle(framework::ServiceRequest request, framework::Responder respond) override;
  // Saves every loaded store on the calling thread; failures are dropped.
  void onExit() override;

  // The open store of that file name, read from its file at the first opening.
  framework::Result<std::shared_ptr<Store>> open(const std::string& name);
  std::shared_ptr<Store> find(const std::string& name) const;

 private:
  framework::Response run(const framework::ServiceRequest& request);

  framework::Platform* m_platform = nullptr;
  std::string m_identifier;
  Warn m_warn;
  mutable std::mutex m_storesMutex;
  std::map<std::string, std::shared_ptr<Store>> m_stores;
  SaveScheduler m_scheduler;
};

std::unique_ptr<framework::Service> makeStoreService();

}  // namespace lumetra::services::store
