#pragma once
// The page's origin: the host's own scheme with a fixed, reserved host name.

#include <string_view>

namespace lumetra::assets {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// Every request address of the page begins with this; the rest is the path.
inline constexpr std::string_view kAppUrlPrefix = "app://localhost";

}  // namespace lumetra::assets
