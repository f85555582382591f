// The painting mode chosen where no GPU render node exists, and the user's own setting kept.
#include "host/app/renderer_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using lumetra::app::chooseRendererVariable;

// Gives a lookup that reports a variable as set only when its name is in the set, which is
// captured by copy so the lookup outlives the argument.
auto setOnly(std::set<std::string> names) {
  return [names](const char* name) { return names.count(name) > 0; };
}

TEST(RendererChoice, CpuPaintingOnlyWithoutRenderNodeAndWithoutUserSetting) {
  // A set variable that is not a renderer setting still counts as no user setting.
  auto chosen = chooseRendererVariable(false, setOnly({"WEBKIT_INSPECTOR_SERVER"}));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first, "WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  EXPECT_EQ(chosen->second, "1");

  // With a render node, nothing is chosen.
  EXPECT_FALSE(chooseRendererVariable(true, setOnly({})));
}

TEST(RendererChoice, UserRendererVariablesWin) {
  for (const char* name : {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_DMABUF_RENDERER",
                           "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DMABUF_RENDERER_FORCE_SHM"}) {
    // Any one of these already set leaves the choice to the user.
    EXPECT_FALSE(chooseRendererVariable(false, setOnly({name}))) << name;
  }
}

}  // namespace
