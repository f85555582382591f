// The engine's speculative loads are switched off by identifier: each one must
// still be a feature of the WebKit this builds against, or it would be skipped.
#include "host/platform/gtk/engine_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumetra::platform::gtk::applyEngineSettings;
using lumetra::platform::gtk::speculativeLoadFeatures;

TEST(EngineSettings, EverySpeculativeLoadIsAFeatureOfTheEngineAndGoesOff) {
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  auto find = [&](std::string_view id) -> WebKitFeature* {
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (webkit_feature_get_identifier(feature) == id) return feature;
    }
    return nullptr;
  };
  ASSERT_EQ(speculativeLoadFeatures().size(), 5u);
  EXPECT_EQ(applyEngineSettings(settings), 5);
  for (std::string_view id : speculativeLoadFeatures()) {
    WebKitFeature* feature = find(id);
    ASSERT_NE(feature, nullptr) << std::string(id) << " is not a feature of this engine";
    EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature)) << std::string(id);
  }
}

}  // namespace
