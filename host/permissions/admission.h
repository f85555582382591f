#pragma once
// The admission check that every page request passes before any service runs.

#include "host/framework/wire.h"
#include "host/permissions/permission_set.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumetra::permissions {

struct Requester {
  std::string_view windowLabel;
  std::string_view webviewLabel;
  std::string_view origin;
  std::string_view localOrigin;  // the origin of the framework's own scheme
};

struct Admission {
  bool admitted = false;
  std::vector<int> scopes;  // the scopes of the grants that counted
};

Admission admitRequest(const PermissionSet& set, std::string_view operation, const Requester& requester);

// The refusal text of a request that is not admitted.
using wire::notAllowedText;

// Label patterns: "*" matches any run of characters, "?" any one character.
bool labelMatches(std::string_view pattern, std::string_view label);

}  // namespace lumetra::permissions
