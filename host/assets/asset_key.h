#pragma once
// Request path to table key, on Windows path rules so that drive and share
// prefixes and backslashes behave the same on every platform.

#include <string>
#include <string_view>

namespace lumetra::assets {

// "assets\\x.js", "./assets//x.js" -> "/assets/x.js"; ".." stays;
// a drive ("C:") or share ("\\\\server\\share") prefix is kept in front.
std::string assetKeyFromPath(std::string_view path);

}  // namespace lumetra::assets
