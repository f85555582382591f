/*
 * Reads named members of one request's `args`. Each accessor returns the value, or an Error whose
 * text names the member and the command through wire::invalidArgsText. Args keeps a view of the
 * command and a reference to the JSON, so both must outlive it.
 */
#include "host/framework/args.h"

#include "host/framework/wire.h"

namespace lumetra::framework {

Error Args::error(std::string_view name, std::string_view reason) const {
  return Error{wire::invalidArgsText(name, m_command, reason)};
}

const nlohmann::json* Args::find(std::string_view name) const {
  // Args that are not an object read as having no members, so the required accessors report the
  // missing key.
  if (!m_json.is_object()) return nullptr;
  auto it = m_json.find(name);
  return it == m_json.end() ? nullptr : &*it;
}

Result<nlohmann::json> Args::value(std::string_view name) const {
  const nlohmann::json* member = find(name);
  if (!member) return error(name, wire::kMissingKey);
  return *member;
}

Result<std::string> Args::string(std::string_view name) const {
  const nlohmann::json* member = find(name);
  if (!member) return error(name, wire::kMissingKey);
  if (!member->is_string()) return error(name, wire::kExpectedString);
  return member->get<std::string>();
}

Result<std::optional<std::string>> Args::optionalString(std::string_view name) const {
  const nlohmann::json* member = find(name);
  // Null counts as absent, so {"path": null} yields an empty optional rather than a type error.
  if (!member || member->is_null()) return std::optional<std::string>();
  if (!member->is_string()) return error(name, wire::kExpectedString);
  return std::optional<std::string>(member->get<std::string>());
}

Result<bool> Args::optionalBool(std::string_view name, bool fallback) const {
  const nlohmann::json* member = find(name);
  // Example: with fallback false, an absent or null member gives false, while "yes" gives an
  // error.
  if (!member || member->is_null()) return fallback;
  if (!member->is_boolean()) return error(name, "expected a boolean");
  return member->get<bool>();
}

Result<std::optional<long long>> Args::optionalInteger(std::string_view name) const {
  const nlohmann::json* member = find(name);
  if (!member || member->is_null()) return std::optional<long long>();
  // A value such as 2.0 is a float in JSON and is refused.
  if (!member->is_number_integer()) return error(name, "expected an integer");
  return std::optional<long long>(member->get<long long>());
}

Result<std::optional<nlohmann::json>> Args::optionalObject(std::string_view name) const {
  const nlohmann::json* member = find(name);
  if (!member || member->is_null()) return std::optional<nlohmann::json>();
  if (!member->is_object()) return error(name, "expected an object");
  return std::optional<nlohmann::json>(*member);
}

}  // namespace lumetra::framework
