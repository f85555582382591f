#pragma once
// Everything fixed at build time that the framework is built with.

#include "host/assets/asset_provider.h"
#include "host/assets/asset_table.h"
#include "host/context/application_config.h"
#include "host/context/package_information.h"
#include "host/context/window_icon.h"
#include "host/permissions/permission_set.h"

namespace lumetra::context {

struct ApplicationContext {
  ApplicationConfig config;
  PackageInformation package;
  WindowIcon icon;
  assets::AssetProvider assets;
  permissions::PermissionSet permissions;
};

// Assembles the context from the compiled-in constants; the table descriptor
// moves into the context's asset provider. Nothing is read or decoded.
ApplicationContext createApplicationContext(assets::EmbeddedAssetTable assets);

}  // namespace lumetra::context
