/*
 * Decides whether WebKit should switch to Skia's CPU painting and, if so, puts that variable into
 * the process environment. The switch is made only when no /dev/dri render node exists and none of
 * WebKit's renderer variables is set. The pure decision in chooseRendererVariable is kept apart
 * from the glob and getenv calls, so it can be driven with any inputs.
 */
#include "host/app/renderer_choice.h"

#include <glob.h>

#include <cstdlib>

namespace lumetra::app {
namespace {

// WebKit's own switches of its renderer and painting; any of them set means the user chose.
constexpr const char* kRendererVariables[] = {
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_DMABUF_RENDERER",   "WEBKIT_FORCE_DMABUF_RENDERER",
    "WEBKIT_DMABUF_RENDERER_FORCE_SHM", "WEBKIT_DISABLE_COMPOSITING_MODE",  "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_WEB_RENDER_DEVICE_FILE",    "WEBKIT_SKIA_GPU_PAINTING_THREADS",
};

}  // namespace

bool renderNodePresent() {
  glob_t found{};
  // glob returns non-zero (no match or an error) when nothing is found, so either case reads as no
  // render node; found is freed on both paths.
  const bool present = glob("/dev/dri/renderD*", GLOB_NOSORT, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return present;
}

std::optional<std::pair<std::string, std::string>> chooseRendererVariable(
    bool hasRenderNode, const std::function<bool(const char*)>& isSet) {
  if (hasRenderNode) return std::nullopt;
  for (const char* name : kRendererVariables) {
    // Any listed variable stops the choice, including WEBKIT_SKIA_ENABLE_CPU_RENDERING itself.
    if (isSet(name)) return std::nullopt;
  }
  return std::pair<std::string, std::string>{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"};
}

void chooseRenderer() {
  // Only a non-null getenv pointer is tested, so a variable set to any value counts as set.
  auto choice = chooseRendererVariable(renderNodePresent(), [](const char* name) { return std::getenv(name); });
  // Overwrite flag 0 keeps any value already in the environment.
  if (choice) setenv(choice->first.c_str(), choice->second.c_str(), 0);
}

}  // namespace lumetra::app
