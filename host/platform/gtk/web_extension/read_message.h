#pragma once
// The user messages between the read extension (web process) and the host.
//
//   extension → host   kReadFileMessage, parameters "s": the path as the page gave it
//   host → extension   kReadFileOpened,  parameters "s": the path failure texts name;
//                                         the fd list holds the opened file
//                      kReadFileFailed,  parameters "s": the failure text

namespace lumetra::platform::gtk {

inline constexpr const char* kReadFileMessage = "lumetra.fs.readFile";
inline constexpr const char* kReadFileOpened = "lumetra.fs.readFile.opened";
inline constexpr const char* kReadFileFailed = "lumetra.fs.readFile.failed";

// The extensions' folder, beside the executable.
inline constexpr const char* kWebExtensionsFolder = "web-extensions";

}  // namespace lumetra::platform::gtk
