/*
 * Parses the compiled-in version text into a SemanticVersion and wraps it in the package record.
 * parseSemanticVersion peels off the build metadata, then the pre-release, and then splits the
 * rest at its first two dots. It reads three numbers with parseNumber, and validIdentifiers checks
 * both suffixes.
 */
#include "host/context/package_information.h"

#include <charconv>
#include <stdexcept>

#include "host/context/application_config.h"

namespace lumetra::context {

namespace {

// A number without leading zeros ("0" itself is fine).
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  // "0" passes, while "07" and "" do not; from_chars also fails on values beyond 64 bits.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool validIdentifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    // For the last part, npos as the length takes the rest of the text.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // So "rc..1", ".rc" and "rc." are rejected.
    if (part.empty()) return false;
    for (char c : part) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string SemanticVersion::toString() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) text += "-" + preRelease;
  if (!buildMetadata.empty()) text += "+" + buildMetadata;
  return text;
}

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  // The '+' is split first so that hyphens inside build metadata are not taken for the pre-release
  // marker: "1.2.3-rc.1+b-7" gives build "b-7", pre-release "rc.1" and core "1.2.3".
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.buildMetadata = std::string(text.substr(plus + 1));
    if (!validIdentifiers(version.buildMetadata)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (std::size_t minus = text.find('-'); minus != std::string_view::npos) {
    version.preRelease = std::string(text.substr(minus + 1));
    if (!validIdentifiers(version.preRelease)) return std::nullopt;
    text = text.substr(0, minus);
  }
  std::size_t first = text.find('.');
  std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto major = parseNumber(text.substr(0, first));
  auto minor = parseNumber(text.substr(first + 1, second - first - 1));
  auto patch = parseNumber(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

PackageInformation packageInformation() {
  std::optional<SemanticVersion> version = parseSemanticVersion(kVersion);
  if (!version) throw std::invalid_argument("invalid version: " + std::string(kVersion));
  // Authors stay empty, and the description repeats the product name.
  return {std::string(kProductName), *version, "", std::string(kProductName), std::string(kPackageName)};
}

}  // namespace lumetra::context
