#pragma once
// The host's one failure shape: a text that reaches the page as it stands.

#include <string>
#include <system_error>

namespace lumetra::framework {

struct Error {
  std::string text;
};

// The system's text for an errno value, e.g. "No such file or directory".
inline std::string describe(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace lumetra::framework
