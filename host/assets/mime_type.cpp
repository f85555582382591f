/*
 * Names a content type from a file's leading bytes and falls back to the path's extension. The
 * signature checks run in a fixed order, and the first match wins. After the binary formats,
 * leading whitespace is skipped for the XML and HTML checks. chooseMimeType joins the two: SVG
 * paths skip sniffing, and an unknown signature falls through to the extension table.
 */
#include "host/assets/mime_type.h"

#include <array>
#include <utility>

namespace lumetra::assets {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Input too short for the pattern at that offset never matches.
bool startsWith(Bytes bytes, std::string_view magic, std::size_t offset = 0) {
  if (bytes.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// Little-endian; the caller must make sure four bytes exist from offset.
std::uint32_t readLE32(Bytes bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 | std::uint32_t{bytes[offset + 2]} << 16 |
         std::uint32_t{bytes[offset + 3]} << 24;
}

// Tab, LF, FF, CR and space.
bool isWhitespace(std::uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// ASCII-only upper-casing; the patterns are stored upper-case, so the comparison ignores case.
std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 0x20 : c; }

// The WHATWG HTML patterns, each followed by a tag-terminating byte.
constexpr std::array kHtmlPatterns = {
    std::string_view("<!DOCTYPE HTML"),
    std::string_view("<HTML"),
    std::string_view("<HEAD"),
    std::string_view("<SCRIPT"),
    std::string_view("<IFRAME"),
    std::string_view("<H1"),
    std::string_view("<DIV"),
    std::string_view("<FONT"),
    std::string_view("<TABLE"),
    std::string_view("<A"),
    std::string_view("<STYLE"),
    std::string_view("<TITLE"),
    std::string_view("<B"),
    std::string_view("<BODY"),
    std::string_view("<BR"),
    std::string_view("<P"),
    std::string_view("<!--"),
};

bool isHtml(Bytes text) {
  for (std::string_view pattern : kHtmlPatterns) {
    // At least one byte must follow the pattern, because the terminator is read at
    // text[pattern.size()].
    if (text.size() <= pattern.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < pattern.size() && same; ++i) {
      same = upper(text[i]) == static_cast<std::uint8_t>(pattern[i]);
    }
    std::uint8_t next = text[pattern.size()];
    // Only space and '>' end a tag here: "<a>" matches "<A", but "<abbr>" does not, since 'b'
    // follows.
    if (same && (next == ' ' || next == '>')) return true;
  }
  return false;
}

bool isPortableExecutable(Bytes bytes) {
  // 0x40 is the size of the DOS header, whose last four bytes, from 0x3C, hold the PE header's
  // offset.
  if (!startsWith(bytes, "MZ") || bytes.size() < 0x40) return false;
  std::uint32_t header = readLE32(bytes, 0x3C);
  // The size is at least 0x40, so size - 4 cannot underflow; the bound keeps the four-byte
  // signature inside the input.
  return header <= bytes.size() - 4 && startsWith(bytes, std::string_view("PE\0\0", 4), header);
}

bool isMp3(Bytes bytes) {
  if (startsWith(bytes, "ID3")) return true;
  // An MPEG audio frame sync: eleven set bits, layer III.
  return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && (bytes[1] & 0x06) == 0x02;
}

}  // namespace

std::optional<std::string_view> sniffContentType(Bytes bytes) {
  using namespace std::string_view_literals;
  // Images.
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (startsWith(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "image/gif";
  // RIFF is a container; the form type at offset 8 tells WebP from WAVE.
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return "image/webp";
  // "BM", then the file size and four reserved zero bytes.
  if (startsWith(bytes, "BM") && bytes.size() >= 14 && readLE32(bytes, 6) == 0) return "image/bmp";
  // The sv literal keeps the embedded NULs; a plain literal would end at the first one.
  if (startsWith(bytes, "\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
  // Documents and archives.
  if (startsWith(bytes, "%PDF-")) return "application/pdf";
  if (startsWith(bytes, "PK\x03\x04") || startsWith(bytes, "PK\x05\x06") || startsWith(bytes, "PK\x07\x08")) {
    return "application/zip";
  }
  if (startsWith(bytes, "\x1F\x8B")) return "application/gzip";
  // Fonts.
  if (startsWith(bytes, "wOFF")) return "font/woff";
  if (startsWith(bytes, "wOF2")) return "font/woff2";
  if (startsWith(bytes, "\0\1\0\0\0"sv)) return "font/ttf";
  if (startsWith(bytes, "OTTO")) return "font/otf";
  // Audio and video.
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) return "audio/wav";
  if (startsWith(bytes, "OggS")) return "audio/ogg";
  // Any ISO media file with an "ftyp" box at offset 4 is reported as video/mp4, whatever its
  // brand.
  if (startsWith(bytes, "ftyp", 4)) return "video/mp4";
  if (startsWith(bytes, "\x1A\x45\xDF\xA3")) return "video/webm";
  if (isMp3(bytes)) return "audio/mpeg";
  // Executables.
  if (startsWith(bytes,
                 "\x7F"
                 "ELF"))
    return "application/x-executable";
  if (isPortableExecutable(bytes)) return "application/vnd.microsoft.portable-executable";
  // Text kinds.
  if (startsWith(bytes, "#!")) return "text/x-shellscript";
  // Whitespace is skipped only for the XML and HTML checks; "#!" must start at byte 0.
  std::size_t start = 0;
  while (start < bytes.size() && isWhitespace(bytes[start])) ++start;
  Bytes text = bytes.subspan(start);
  if (startsWith(text, "<?xml")) return "application/xml";
  if (isHtml(text)) return "text/html";
  return std::nullopt;
}

std::string_view mimeTypeFromExtension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  // Without a dot the whole path is compared, so "js" maps to text/javascript; "/a.b/c" gives
  // "b/c", and "x.JS" gives "JS", both unlisted.
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const auto& [name, type] : kTypes) {
    if (ext == name) return type;
  }
  // An unlisted or empty extension falls back to text/html.
  return "text/html";
}

std::string_view chooseMimeType(Bytes bytes, std::string_view path) {
  // SVG skips sniffing, because an SVG file starting with "<?xml" would otherwise be typed
  // application/xml.
  if (!path.ends_with(".svg")) {
    std::optional<std::string_view> sniffed = sniffContentType(bytes);
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return mimeTypeFromExtension(path);
}

}  // namespace lumetra::assets
