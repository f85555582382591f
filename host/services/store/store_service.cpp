/*
 * Serves store requests that name a store by plain file name. An opened store is kept in m_stores
 * and shared with the save scheduler. open places the store under the app data root and the
 * application identifier, clears stale temporaries and loads the file. run dispatches on the
 * operation, and each change schedules an automatic save, while an explicit save cancels the
 * pending one and writes at once. initialize must run before open, which uses the platform and
 * identifier it sets. onExit stops the scheduler and saves every open store a last time.
 */
#include "host/services/store/store_service.h"

#include "host/framework/args.h"
#include "host/services/store/store_file.h"

namespace lumetra::services::store {

using framework::Args;
using framework::Error;
using framework::Response;
using nlohmann::json;

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The view has length 3 so that the NUL is among the characters searched for. A name holding any
  // slash, backslash or NUL is refused.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

StoreService::StoreService(std::chrono::milliseconds autoSaveDelay, Warn warn)
    : m_warn(std::move(warn)), m_scheduler(autoSaveDelay) {}

std::optional<framework::Error> StoreService::initialize(framework::ServiceContext& context) {
  if (context.identifier.empty() || !isPlainFileName(context.identifier)) {
    return Error{"the application identifier cannot name a folder: \"" + context.identifier + "\""};
  }
  m_platform = &context.platform;
  m_identifier = context.identifier;
  return std::nullopt;
}

framework::Result<std::shared_ptr<Store>> StoreService::open(const std::string& name) {
  if (!isPlainFileName(name)) return Error{"store path must be a plain file name: \"" + name + "\""};
  std::lock_guard lock(m_storesMutex);
  // The lock is held across the whole open, so two requests for one name share one Store and the
  // file is read once.
  if (auto it = m_stores.find(name); it != m_stores.end()) return it->second;
  std::optional<std::string> root = m_platform->appDataRoot();
  if (!root) return Error{"cannot determine the app data folder for store " + name};
  auto store = std::make_shared<Store>(name, std::filesystem::path(*root) / m_identifier / name, m_warn);
  // Stale temporaries are cleared before the first read.
  removeStaleTemporaryFiles(store->file());
  store->reload();
  m_stores.emplace(name, store);
  return store;
}

std::shared_ptr<Store> StoreService::find(const std::string& name) const {
  std::lock_guard lock(m_storesMutex);
  auto it = m_stores.find(name);
  return it == m_stores.end() ? nullptr : it->second;
}

void StoreService::handle(framework::ServiceRequest request, framework::Responder respond) { respond(run(request)); }

Response StoreService::run(const framework::ServiceRequest& request) {
  Args args(request.command, request.args);
  auto path = args.string("path");
  if (!path) return Response::error(path.error());
  const std::string& op = request.operation;

  if (op == "load") {
    auto store = open(*path);
    if (!store) return Response::error(store.error());
    // Load answers with the path it was given, whether it opened the store now or already had it
    // open.
    return framework::jsonResponse(*path);
  }
  // Reports whether a store is open without opening it: the path when it is, null otherwise.
  if (op == "get_store") return framework::jsonResponse(find(*path) ? json(*path) : json(nullptr));

  std::shared_ptr<Store> store = find(*path);
  if (!store) return Response::error("store not loaded: " + *path);

  if (op == "get" || op == "has" || op == "delete" || op == "set") {
    auto key = args.string("key");
    if (!key) return Response::error(key.error());
    // Starts as no member, so has and delete ignore any member argument.
    framework::Result<std::optional<std::string>> member = std::optional<std::string>();
    if (op == "get" || op == "set") member = args.optionalString("member");
    if (!member) return Response::error(member.error());
    if (op == "get") {
      auto [value, exists] = *member ? store->getMember(*key, **member) : store->get(*key);
      // Answered as [value, exists], so a stored null and a missing key differ.
      return framework::jsonResponse(json::array({std::move(value), exists}));
    }
    if (op == "has") return framework::jsonResponse(store->has(*key));
    if (op == "delete") {
      bool existed = store->remove(*key);
      // Deleting a missing key changes nothing and schedules no save.
      if (existed) m_scheduler.schedule(store);
      return framework::jsonResponse(existed);
    }
    auto value = args.value("value");
    if (!value) return Response::error(value.error());
    // The file's object and, with a member, the key's object hold the value.
    const int limit = kMaxStoreDepth - (*member ? 2 : 1);
    // With kMaxStoreDepth at 64, a value set under a key may nest 63 levels and a member's value
    // 62.
    if (nestingOf(*value) > limit) {
      return Response::error(
          args.error("value", "nested deeper than " + std::to_string(limit) + " levels, the limit of a stored value")
              .text);
    }
    if (*member)
      store->setMember(*key, **member, std::move(*value));
    else
      store->set(*key, std::move(*value));
    m_scheduler.schedule(store);
    return framework::jsonResponse(nullptr);
  }
  if (op == "clear" || op == "reset") {
    // No defaults are configured, so a reset empties the store as well.
    store->clear();
    m_scheduler.schedule(store);
    return framework::jsonResponse(nullptr);
  }
  if (op == "keys") return framework::jsonResponse(store->keys());
  if (op == "values") return framework::jsonResponse(store->values());
  if (op == "entries") {
    json list = json::array();
    for (auto& [key, value] : store->entries()) list.push_back(json::array({key, std::move(value)}));
    return framework::jsonResponse(list);
  }
  if (op == "length") return framework::jsonResponse(store->length());
  if (op == "reload") {
    store->reload();
    return framework::jsonResponse(nullptr);
  }
  if (op == "save") {
    // Cancelled first, so the scheduler does not save the same data again shortly after.
    m_scheduler.cancel(*store);
    if (auto error = store->save()) return Response::error(error->text);
    return framework::jsonResponse(nullptr);
  }
  // The message names the whole command rather than the operation alone.
  return Response::error("unknown store operation: " + request.command);
}

void StoreService::onExit() {
  // Stopping drops pending saves and joins the worker, so no automatic save runs alongside or
  // after these final ones.
  m_scheduler.stop();
  std::map<std::string, std::shared_ptr<Store>> stores;
  {
    std::lock_guard lock(m_storesMutex);
    // The map is copied, so the saves, which touch the disk, run without holding the stores lock.
    stores = m_stores;
  }
  for (auto& [name, store] : stores) {
    (void)store->save();  // the diagnostic log is off: a failed save at exit goes nowhere
  }
}

std::unique_ptr<framework::Service> makeStoreService() { return std::make_unique<StoreService>(); }

}  // namespace lumetra::services::store
