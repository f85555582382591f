// The engine's speculative loads are switched off by identifier: each one must
// still be a feature of the WebKit this builds against, or it would be skipped.
#include "host/platform/gtk/engine_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using lumetra::platform::gtk::applyEngineSettings;
using lumetra::platform::gtk::speculativeLoadFeatures;

// Expects applyEngineSettings to return 5, the same number as the list holds, and then looks up
// each listed identifier among all the features this engine has, so an identifier the engine no
// longer knows fails by name instead of passing unseen.
TEST(EngineSettings, EverySpeculativeLoadIsAFeatureOfTheEngineAndGoesOff) {
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  // Linear search by identifier over the engine's full feature list; it returns null when nothing
  // matches, and the loop below turns that null into a failure naming the identifier.
  auto find = [&](std::string_view id) -> WebKitFeature* {
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (webkit_feature_get_identifier(feature) == id) return feature;
    }
    return nullptr;
  };
  // The ASSERT stops the test if the list changes size, because the count expected from
  // applyEngineSettings on the next line is tied to that size.
  ASSERT_EQ(speculativeLoadFeatures().size(), 5u);
  EXPECT_EQ(applyEngineSettings(settings), 5);
  for (std::string_view id : speculativeLoadFeatures()) {
    WebKitFeature* feature = find(id);
    ASSERT_NE(feature, nullptr) << std::string(id) << " is not a feature of this engine";
    EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature)) << std::string(id);
  }
}

// Without compositing where the engine paints on the CPU; else as the engine chose.
TEST(EngineSettings, ViewPaintsWithoutCompositingOnlyWhereTheEnginePaintsOnTheCpu) {
  // The variable is process-wide, so its value is saved first and put back after every case; the
  // ASSERT below runs before anything is changed, so a failure there leaves it as it was.
  constexpr const char* kCpu = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  const char* saved = g_getenv(kCpu);
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  g_autoptr(WebKitSettings) plain = webkit_settings_new();
  // The policy of untouched settings is the engine's own choice. It must not already be NEVER, or
  // the "1" case could not be told apart from the others.
  const WebKitHardwareAccelerationPolicy engines = webkit_settings_get_hardware_acceleration_policy(plain);
  ASSERT_NE(engines, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const struct {
    const char* value;
    WebKitHardwareAccelerationPolicy policy;
  } cases[] = {{nullptr, engines}, {"0", engines}, {"1", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER}};
  for (const auto& c : cases) {
    if (c.value) {
      g_setenv(kCpu, c.value, TRUE);
    } else {
      g_unsetenv(kCpu);
    }
    // Fresh settings for each case, so one case's policy cannot carry over into the next.
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    applyEngineSettings(settings);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), c.policy) << (c.value ? c.value : "unset");
  }
  if (restore) {
    g_setenv(kCpu, restore->c_str(), TRUE);
  } else {
    g_unsetenv(kCpu);
  }
}

}  // namespace
