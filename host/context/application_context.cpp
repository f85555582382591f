/*
 * Builds the context by value from the compiled-in config, package information, a 256 by 256 icon,
 * the asset table and the permission set.
 */
#include "host/context/application_context.h"

#include "host/assets/embedded.h"

namespace lumetra::context {

ApplicationContext createApplicationContext(assets::EmbeddedAssetTable assets) {
  return ApplicationContext{
      applicationConfig(),
      packageInformation(),
      WindowIcon{assets::embeddedIconRgba(), 256, 256},
      assets::AssetProvider(std::move(assets)),
      permissions::compiledPermissionSet(),
  };
}

}  // namespace lumetra::context
