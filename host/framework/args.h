#pragma once
// Typed access to a request's JSON arguments, with the bridge's argument errors.

#include "host/framework/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lumetra::framework {

class Args {
 public:
  Args(std::string_view command, const nlohmann::json& json) : m_command(command), m_json(json) {}

  // "invalid args `name` for command `command`: reason"
  Error error(std::string_view name, std::string_view reason) const;

  // A required member, any JSON value (null included).
  Result<nlohmann::json> value(std::string_view name) const;
  Result<std::string> string(std::string_view name) const;
  // Absent or null: nothing.
  Result<std::optional<std::string>> optionalString(std::string_view name) const;
  Result<bool> optionalBool(std::string_view name, bool fallback) const;
  Result<std::optional<long long>> optionalInteger(std::string_view name) const;
  // Absent or null: nothing; otherwise must be an object.
  Result<std::optional<nlohmann::json>> optionalObject(std::string_view name) const;

  const nlohmann::json& json() const { return m_json; }
  std::string_view command() const { return m_command; }

 private:
  const nlohmann::json* find(std::string_view name) const;

  std::string_view m_command;
  const nlohmann::json& m_json;
};

}  // namespace lumetra::framework
