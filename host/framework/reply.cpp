/*
 * Turns a service Response into the reply of a JSON request: JSON text is wrapped as ok, while
 * bytes and errors become an error object.
 */
#include "host/framework/reply.h"

#include <nlohmann/json.hpp>

namespace lumetra::framework {
namespace {

std::string errorReply(const std::string& text) {
  // The replace handler substitutes invalid UTF-8 in the text instead of letting dump throw.
  return nlohmann::json{{"error", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string replyText(const Response& response) {
  if (const auto* json = std::get_if<std::string>(&response.value)) return "{\"ok\":" + *json + "}";
  if (std::holds_alternative<std::vector<std::uint8_t>>(response.value)) {
    return errorReply("a file's bytes reach the page through lumetraHost.readFile alone");
  }
  return errorReply(std::get<Error>(response.value).text);
}

}  // namespace lumetra::framework
