/*
 * Tests content type detection for served assets: sniffContentType names a type only from a file's
 * leading bytes, and chooseMimeType prefers that sniffed type and otherwise goes by the path's
 * extension. Each table row pairs input bytes with the expected answer. The rows pin down the
 * edges: which HTML openings count, how much of a short signature must be present, and how the
 * extension is cut from the path.
 */
#include "host/assets/mime_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/host/assets/test_tables.h"

namespace lumetra::assets {
namespace {

using namespace std::string_literals;

struct SniffCase {
  std::string bytes;
  // nullopt means the leading bytes match no known signature.
  std::optional<std::string_view> type;
};

std::string peHeader() {
  // "MZ" plus 0x3A zero bytes puts the 4-byte little-endian value 0x40 at offset 0x3C, and
  // "PE\0\0" then sits exactly at offset 0x40, so the pointer names the signature's own position.
  std::string file = "MZ" + std::string(0x3A, '\0') + "\x40\0\0\0"s + "PE\0\0"s;
  return file;
}

TEST(SniffContentType, NamesKnownSignaturesAndNothingElse) {
  // The "s" suffix makes std::string literals that keep bytes after an embedded "\0". Literals
  // such as "\x7F" "ELF" are split because a hex escape swallows every following hex digit, and
  // "E", "F" and "f" are hex digits.
  const SniffCase cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"GIF89a", "image/gif"},
      {"GIF87a", "image/gif"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
      {"\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"%PDF-1.7", "application/pdf"},
      {"PK\x03\x04"s, "application/zip"},
      {"\x1F\x8B\x08"s, "application/gzip"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {"\0\1\0\0\0\x10"s, "font/ttf"},
      {"OTTO", "font/otf"},
      {"ID3\x04"s, "audio/mpeg"},
      {"\xFF\xFB\x90\x00"s, "audio/mpeg"},
      {"OggS", "audio/ogg"},
      {"RIFF\0\0\0\0WAVEfmt "s, "audio/wav"},
      {"\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"\x1A\x45\xDF\xA3"s, "video/webm"},
      {"\x7F"
       "ELF\x02"s,
       "application/x-executable"},
      {peHeader(), "application/vnd.microsoft.portable-executable"},
      {"#!/bin/sh\n", "text/x-shellscript"},
      {"<?xml version=\"1.0\"?>", "application/xml"},
      {" \t\r\n<?xml ", "application/xml"},
      // HTML: a pattern in any case, after white space, then " " or ">".
      {"<!doctype html>", "text/html"},
      {"\n  <!DOCTYPE HTML >", "text/html"},
      {"<html lang=en>", "text/html"},
      {"<HeAd>", "text/html"},
      {"<script>", "text/html"},
      {"<iframe ", "text/html"},
      {"<h1>Title", "text/html"},
      {"<div>", "text/html"},
      {"<font>", "text/html"},
      {"<table>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- x -->", "text/html"},
      {"<!-->", "text/html"},
      // Patterns without a terminating byte, or other tags.
      {"<br/>", std::nullopt},
      {"<a", std::nullopt},
      {"<span>", std::nullopt},
      {"<htmlx>", std::nullopt},
      // Two-byte signatures need the rest of their header.
      {"BMW drives", std::nullopt},
      {"MZ is not enough", std::nullopt},
      {"body { margin: 0 }", std::nullopt},
      {"export const x = 1;", std::nullopt},
      {"", std::nullopt},
  };
  for (const SniffCase& c : cases) {
    // A nullopt row passes only if the function also returns an empty optional, not an empty
    // string.
    EXPECT_EQ(sniffContentType(test::bytes(c.bytes)), c.type) << "bytes: " << c.bytes;
  }
}

struct MimeCase {
  std::string bytes;
  const char* path;
  const char* type;
};

TEST(ChooseMimeType, SniffsFirstThenGoesByExtension) {
  // This text matches no signature, so rows that use it show the extension fallback on its own.
  const std::string plain = "just some text";
  const MimeCase cases[] = {
      // A sniffed type wins over the extension...
      {"\x89PNG\r\n\x1a\n"s, "icon.txt", "image/png"},
      {"<!doctype html>", "missing.js", "text/html"},
      // ...except for ".svg", which goes by extension alone.
      {"<?xml version=\"1.0\"?><svg/>", "logo.svg", "image/svg+xml"},
      {"<?xml version=\"1.0\"?><rss/>", "feed.rss", "application/xml"},
      {plain, "a.bin", "application/octet-stream"},
      {plain, "a.css", "text/css"},
      {plain, "a.less", "text/css"},
      {plain, "a.sass", "text/css"},
      {plain, "a.styl", "text/css"},
      {plain, "a.csv", "text/csv"},
      {plain, "a.html", "text/html"},
      {plain, "a.ico", "image/vnd.microsoft.icon"},
      {plain, "assets/index-X.js", "text/javascript"},
      {plain, "assets/pdf.worker-X.mjs", "text/javascript"},
      {plain, "a.json", "application/json"},
      {plain, "a.jsonld", "application/ld+json"},
      {plain, "a.mp4", "video/mp4"},
      {plain, "a.rtf", "application/rtf"},
      {plain, "a.svg", "image/svg+xml"},
      {plain, "a.txt", "text/plain"},
      // Case-sensitive, last dot only, the whole path without a dot.
      {plain, "a.JS", "text/html"},
      {plain, "a.tar.gz", "text/html"},
      {plain, "v1.js/file", "text/html"},
      {plain, "txt", "text/plain"},
      {plain, "README", "text/html"},
      {plain, "a.", "text/html"},
      {"", "empty.css", "text/css"},
  };
  for (const MimeCase& c : cases) {
    // Per the rows, the extension is taken after the last dot of the whole path and matched
    // case-sensitively; a path with no dot is used whole as the extension ("txt"), unknown or
    // empty extensions give "text/html", and empty content still goes by extension.
    EXPECT_EQ(chooseMimeType(test::bytes(c.bytes), c.path), c.type) << "path: " << c.path;
  }
}

}  // namespace
}  // namespace lumetra::assets
