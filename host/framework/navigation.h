#pragma once
// Which documents the web view may load at the top level, and which addresses
// anything in it may load at all.

#include <string_view>

namespace lumetra::framework {

// Top-level loads stay on the app origin; about: and the app's own blob:
// documents are allowed too.
bool isAllowedNavigation(std::string_view uri);

// Every load of a page or its frames (documents, scripts, styles, images, fonts,
// fetches): the app origin, the app's own blob: URLs, data: URLs and about:
// documents; the web-process extension refuses any other before it starts.
bool isAllowedLoad(std::string_view uri);

}  // namespace lumetra::framework
