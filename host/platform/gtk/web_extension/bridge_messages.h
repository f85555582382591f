#pragma once
// The user messages between the bridge extension (web process) and the host.
//
//   extension → host   kReadFileMessage, parameters "s": the path as the page gave it
//   host → extension   kReadFileOpened,  parameters "(st)": the path failure texts name
//                                         and the size the host checked, the most
//                                         that is read; the fd list holds the opened file
//                      kReadFileFailed,  parameters "s": the failure text
//
//   extension → host   kInvokeMessage,   parameters "s": a request {"cmd", "args"} as JSON
//   host → extension   kInvokeReply,     parameters "s": {"ok": value} or {"error": text} as JSON
//
// The extension sends both only for the app origin's main frame.

namespace lumetra::platform::gtk {

inline constexpr const char* kReadFileMessage = "lumetra.fs.readFile";
inline constexpr const char* kReadFileOpened = "lumetra.fs.readFile.opened";
inline constexpr const char* kReadFileFailed = "lumetra.fs.readFile.failed";
inline constexpr const char* kReadFileOpenedType = "(st)";
inline constexpr const char* kInvokeMessage = "lumetra.invoke";
inline constexpr const char* kInvokeReply = "lumetra.invoke.reply";

}  // namespace lumetra::platform::gtk
