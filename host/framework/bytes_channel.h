#pragma once
// The bytes channel: POST <app origin>/__bridge/<service.operation> with the
// JSON arguments as body, answered over HTTP with the reply's raw bytes, its
// JSON, or its failure text.

#include "host/common/scheme_response.h"
#include "host/framework/bridge_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumetra::framework {

// The command a request names when it is one for the bytes channel.
std::optional<std::string> bytesChannelCommand(std::string_view method, std::string_view path);

// WebKit names the origin of a cross-origin request (a sandboxed frame's is
// "null"); the page's own carry no Origin header. The refusal when the sender
// is another origin.
std::optional<common::SchemeResponse> refuseForeignSender(std::string_view command,
                                                          std::optional<std::string_view> origin);

// 200 with the bytes or the JSON, 400 with the failure text.
common::SchemeResponse bytesChannelResponse(Response response);

}  // namespace lumetra::framework
