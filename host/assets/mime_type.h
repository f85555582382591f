#pragma once
// Content type of an answer: sniffed from the leading bytes, else by the
// request path's extension.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumetra::assets {

// The type named by the bytes' leading signature; nothing when unknown.
std::optional<std::string_view> sniffContentType(std::span<const std::uint8_t> bytes);

// The type by the text after the last "." of `path` (the whole path without
// one), compared case-sensitively; "text/html" when not listed.
std::string_view mimeTypeFromExtension(std::string_view path);

// ".svg" paths go by extension; otherwise a sniffed type other than
// "text/plain" wins, and the extension decides the rest.
std::string_view chooseMimeType(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace lumetra::assets
