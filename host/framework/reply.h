#pragma once
// The reply of a request that came as JSON: {"ok": <value>} or {"error": "<text>"}.

#include "host/framework/bridge_types.h"

#include <string>

namespace lumetra::framework {

// Raw bytes cannot travel as JSON: such a reply becomes an error.
std::string replyText(const Response& response);

}  // namespace lumetra::framework
