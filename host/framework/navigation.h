#pragma once
// Which documents the web view may load at the top level.

#include <string_view>

namespace lumetra::framework {

// Top-level loads stay on the app origin; about: and the app's own blob:
// documents are allowed too.
bool isAllowedNavigation(std::string_view uri);

}  // namespace lumetra::framework
