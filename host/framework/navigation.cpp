/*
 * Decides which addresses the web view may load: app-origin addresses and about: for navigation,
 * those plus data: for any load.
 */
#include "host/framework/navigation.h"

#include "host/framework/wire.h"

#include <string>

namespace lumetra::framework {

namespace {

bool isAppAddress(std::string_view uri) {
  const std::string origin(wire::kAppOrigin);
  return uri == origin || uri.starts_with(origin + "/") || uri.starts_with("blob:" + origin + "/");
}

}  // namespace

bool isAllowedNavigation(std::string_view uri) { return isAppAddress(uri) || uri.starts_with("about:"); }

bool isAllowedLoad(std::string_view uri) { return isAllowedNavigation(uri) || uri.starts_with("data:"); }

}  // namespace lumetra::framework
