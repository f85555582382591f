/*
 * Serves the bytes channel over the app scheme. A request is recognised by its method and path
 * prefix, and a sender from another origin gets 403. A service's Response becomes an HTTP answer
 * whose status and Content-Type follow which alternative the response holds.
 */
#include "host/framework/bytes_channel.h"

#include "host/common/utf8.h"
#include "host/framework/wire.h"

namespace lumetra::framework {
namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::optional<std::string> bytesChannelCommand(std::string_view method, std::string_view path) {
  // Anything but POST, or a path outside the bridge prefix, is no channel request; otherwise
  // everything after the prefix is the command, e.g. prefix plus "store.get" gives "store.get".
  if (method != "POST" || !path.starts_with(wire::kBridgePath)) return std::nullopt;
  return std::string(path.substr(wire::kBridgePath.size()));
}

std::optional<common::SchemeResponse> refuseForeignSender(std::string_view command,
                                                          std::optional<std::string_view> origin) {
  // A missing Origin header (the page's own request) or the app origin passes; any other value,
  // "null" from a sandboxed frame included, gets 403 with the not-allowed text for the command.
  if (!origin || *origin == wire::kAppOrigin) return std::nullopt;
  return common::SchemeResponse{
      403, {{"Content-Type", kTextType}}, bytesOf(common::utf8Lossy(wire::notAllowedText(command)))};
}

common::SchemeResponse bytesChannelResponse(Response response) {
  // Every answer, failures included, names the app origin as allowed origin; only the Error
  // alternative changes the status to 400.
  common::SchemeResponse answer{200, {{"Access-Control-Allow-Origin", std::string(wire::kAppOrigin)}}, {}};
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&response.value)) {
    answer.headers.emplace_back("Content-Type", "application/octet-stream");
    answer.body = std::move(*bytes);
  } else if (auto* json = std::get_if<std::string>(&response.value)) {
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body = bytesOf(*json);
  } else {
    answer.status = 400;
    answer.headers.emplace_back("Content-Type", kTextType);
    answer.body = bytesOf(std::get<Error>(response.value).text);
  }
  return answer;
}

}  // namespace lumetra::framework
