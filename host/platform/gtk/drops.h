#pragma once
// Files dropped on a web view.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace lumetra::platform::gtk {

using DropHandler = std::function<void(std::vector<std::string> paths)>;

// Hands the local paths of what is dropped on `view` to `*handler`, which
// outlives the view.
void acceptDrops(WebKitWebView* view, const DropHandler* handler);

// The local file paths among dropped URIs (a NULL-terminated list); others are skipped.
std::vector<std::string> localPaths(const gchar* const* uris);

}  // namespace lumetra::platform::gtk
