/*
 * Finds a service by name in registration order, null when none matches, and serialises JSON
 * values into responses with invalid UTF-8 replaced rather than thrown on.
 */
#include "host/framework/service.h"

namespace lumetra::framework {

Service* ServiceRegistry::find(std::string_view name) const {
  for (const auto& service : m_services) {
    if (service->name() == name) return service.get();
  }
  return nullptr;
}

Response jsonResponse(const nlohmann::json& value) {
  return Response::json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace lumetra::framework
