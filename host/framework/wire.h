#pragma once
// The texts and constants that both sides of the trust boundary write: the
// host and the web-process extension, which is built apart and links none of
// the host's libraries. Header only, and it depends on nothing of the host.

#include <string>
#include <string_view>

namespace lumetra::wire {

// The page's origin: the host's own scheme with a fixed, reserved host name.
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kAppScheme = kAppOrigin.substr(0, kAppOrigin.find("://"));
inline constexpr std::string_view kAppHost = kAppOrigin.substr(kAppScheme.size() + 3);

inline constexpr std::string_view kReadFileCommand = "fs.readFile";
inline constexpr const char* kNotJsonText = "invalid request: not a JSON text";

// Reasons of invalidArgsText.
inline constexpr std::string_view kMissingKey = "missing required key";
inline constexpr std::string_view kExpectedString = "expected a string";
inline constexpr std::string_view kNulInPath = "a path cannot hold a NUL byte";

// The refusal of a request that is not admitted.
inline std::string notAllowedText(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

// "invalid args `name` for command `command`: reason"
inline std::string invalidArgsText(std::string_view name, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// A whole-file read that failed once the file was found.
inline std::string readFailureText(std::string_view shownPath, std::string_view reason) {
  return "failed to read file as text at path: " + std::string(shownPath) + " with error: " + std::string(reason);
}

}  // namespace lumetra::wire
