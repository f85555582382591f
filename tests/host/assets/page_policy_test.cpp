/*
 * Checks the Content-Security-Policy built for the embedded index page. A small parser splits the
 * policy into directives and their sources, and the test then requires that scripts run only from
 * the app origin or by the page's own inline-script hashes, that plugin, frame, base and form
 * targets are closed, and that no directive names any other host or scheme.
 */
#include "host/assets/page_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/assets/embedded.h"

namespace lumetra::assets {
namespace {

using Directives = std::map<std::string, std::vector<std::string>>;

// Splits on ";" and then on white space, taking the first word as the directive name and the rest
// as its sources; a name seen twice is reported as a failure.
Directives parse(const std::string& policy) {
  Directives directives;
  std::stringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::stringstream words(part);
    std::string name;
    words >> name;
    EXPECT_FALSE(directives.contains(name)) << name << " twice";
    for (std::string word; words >> word;) directives[name].push_back(word);
  }
  return directives;
}

TEST(PagePolicy, RunsOnlyThePageScriptsAndLoadsNothingFromOutside) {
  const EmbeddedAssetTable table = embeddedAssetTable();
  std::vector<CspHashEntry> hashes = cspHashesFor(table, "/index.html");
  // Without at least one hash the script-src check below would only compare "'self'" and test no
  // hashes.
  ASSERT_FALSE(hashes.empty());
  Directives directives = parse(pagePolicy(hashes));

  std::vector<std::string> scripts{"'self'"};
  for (const CspHashEntry& hash : hashes) scripts.emplace_back(hash.source);
  // The order matters: "'self'" first, then the hash sources in the order cspHashesFor returns
  // them.
  EXPECT_EQ(directives["script-src"], scripts);
  for (const char* none : {"default-src", "object-src", "base-uri", "form-action", "frame-src", "child-src"}) {
    // operator[] inserts an empty list for an absent directive, so a missing directive fails here
    // instead of being skipped.
    EXPECT_EQ(directives[none], std::vector<std::string>{"'none'"}) << none;
  }
  EXPECT_EQ(directives["worker-src"], std::vector<std::string>{"'self'"});
  EXPECT_EQ(directives["connect-src"], std::vector<std::string>{"'self'"});
  // Only the app's own origin and in-memory addresses, never another host or scheme.
  for (const auto& [name, sources] : directives) {
    for (const std::string& source : sources) {
      // "blob:" and "data:" are accepted in any directive; "'unsafe-inline'" only for styles and
      // hash sources only for scripts.
      bool allowed = source == "'self'" || source == "'none'" || source == "blob:" || source == "data:" ||
                     (name == "style-src" && source == "'unsafe-inline'") ||
                     (name == "script-src" && source.starts_with("'sha256-"));
      EXPECT_TRUE(allowed) << name << " " << source;
    }
  }
}

}  // namespace
}  // namespace lumetra::assets
