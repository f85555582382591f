#include "host/framework/navigation.h"

#include "host/framework/wire.h"

#include <string>

namespace lumetra::framework {

bool isAllowedNavigation(std::string_view uri) {
  const std::string origin(wire::kAppOrigin);
  if (uri == origin || uri.starts_with(origin + "/")) return true;
  if (uri.starts_with("about:")) return true;
  if (uri.starts_with("blob:" + origin + "/")) return true;
  return false;
}

}  // namespace lumetra::framework
