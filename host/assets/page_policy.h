#pragma once
// The content-security policy sent with every HTML answer of the page.

#include <span>
#include <string>

#include "host/assets/asset_table.h"

namespace lumetra::assets {

// The policy for a page whose scripts have these hash sources. Only the
// page's own scripts run; books load nothing from outside the app.
std::string pagePolicy(std::span<const CspHashEntry> hashes);

}  // namespace lumetra::assets
