#pragma once
// The package's name and version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::context {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;     // after "-", empty when none
  std::string buildMetadata;  // after "+", empty when none

  std::string toString() const;
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nothing for any other text.
std::optional<SemanticVersion> parseSemanticVersion(std::string_view text);

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string packageName;
};

// Throws std::invalid_argument when the compiled-in version text is not a version.
PackageInformation packageInformation();

}  // namespace lumetra::context
