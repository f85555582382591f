/*
 * Fills the compiled-in configuration with one main window that loads index.html, the build's
 * frontend paths and the bundle icon list; every other field keeps its default from the header.
 */
#include "host/context/application_config.h"

namespace lumetra::context {

ApplicationConfig applicationConfig() {
  WindowConfig main;
  main.label = std::string(kMainWindowLabel);
  main.url = "index.html";
  main.title = std::string(kProductName);
  main.width = 600;
  main.height = 800;
  // The window opens at its minimum width.
  main.minWidth = 600;
  main.minHeight = 600;

  ApplicationConfig config;
  config.productName = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.windows.push_back(std::move(main));
  config.build.frontendDist = "../dist";
  config.build.devUrl = "http://localhost:5173";
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico",    "icons/icon.png"};
  return config;
}

}  // namespace lumetra::context
