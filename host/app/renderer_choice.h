#pragma once
// WebKit's painting mode where the machine has no GPU render node.

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace lumetra::app {

// The variable to set, or nothing: with no render node, WebKit's GPU painting runs on Mesa's
// software GL, whose shader compiles make a page with text and borders take seconds for its
// first frame; Skia's CPU painting draws the same frame in a fraction of that. A user's own
// rendering variable always wins.
std::optional<std::pair<std::string, std::string>> chooseRendererVariable(
    bool hasRenderNode, const std::function<bool(const char*)>& isSet);

// Whether the machine has a GPU render node (/dev/dri/renderD*).
bool renderNodePresent();

// Applies the choice to this process's environment; runs before GTK and WebKit start, so the
// web process inherits it.
void chooseRenderer();

}  // namespace lumetra::app
