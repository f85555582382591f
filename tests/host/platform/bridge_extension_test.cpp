// The web-process extension's library stands where the host's constants say.
#include "host/platform/gtk/web_extension/bridge_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace lumetra::platform::gtk;

TEST(BridgeExtension, IsBuiltUnderTheNameTheHostKnows) {
  const std::filesystem::path library =
      std::filesystem::path(LUMETRA_BINARY_DIR) / kWebExtensionsFolder / (std::string(kBridgeExtensionName) + ".so");
  EXPECT_TRUE(std::filesystem::is_regular_file(library)) << library;
}

}  // namespace
