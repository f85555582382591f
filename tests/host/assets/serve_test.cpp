#include "host/assets/serve.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/assets/asset_index.h"
#include "host/assets/embedded.h"
#include "host/assets/page_policy.h"
#include "tests/host/assets/test_tables.h"

namespace lumetra::assets {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

Headers expectedHeaders(const std::string& type) {
  // Responses are compared as whole vectors, so these two headers must come in this order with
  // nothing else beside them.
  return {{"Access-Control-Allow-Origin", "app://localhost"}, {"Content-Type", type}};
}

// An HTML page's answer carries its policy as a third header.
Headers expectedPageHeaders(const EmbeddedAssetTable& table, const std::string& type, const std::string& key) {
  Headers headers = expectedHeaders(type);
  // The hashes come from the matched key, which can differ from the requested path when a lookup
  // falls back.
  headers.emplace_back("Content-Security-Policy", pagePolicy(cspHashesFor(table, key)));
  return headers;
}

// A request and the asset that must answer it. In `url` and `key`, "{script}",
// "{style}" and "{worker}" stand for the keys the page build gave those files
// and "{script-name}" for the script's name inside "/assets/".
struct ServeCase {
  const char* name;
  std::string url;
  std::string key;
  std::string type;
};

// Lets gtest print a failing row as its URL instead of the struct's raw bytes.
void PrintTo(const ServeCase& c, std::ostream* os) { *os << c.url; }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that itself contains `from` is not
  // replaced again and the loop always ends.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Fills the placeholders from the table; false when the table lacks one.
bool resolve(const EmbeddedAssetTable& table, std::string& text) {
  // Each lookup takes the first key in table order with that prefix and suffix.
  const std::pair<const char*, std::string> names[] = {
      {"{script-name}", test::findKey(table, "/assets/index-", ".js")},
      {"{script}", test::findKey(table, "/assets/index-", ".js")},
      {"{style}", test::findKey(table, "/assets/index-", ".css")},
      {"{worker}", test::findKey(table, "/assets/pdf.worker-", ".mjs")},
  };
  for (const auto& [placeholder, key] : names) {
    if (text.find(placeholder) == std::string::npos) continue;
    // A placeholder that the text uses but the table cannot fill makes the whole row unusable.
    if (key.empty()) return false;
    // substr(8) drops the eight characters of "/assets/", so "/assets/index-Ab.js" becomes
    // "index-Ab.js" for rows that spell the folder separator themselves.
    std::string value = std::string_view(placeholder) == "{script-name}" ? key.substr(8) : key;
    text = replaceAll(text, placeholder, value);
  }
  return true;
}

void expectServed(const EmbeddedAssetTable& table, ServeCase c) {
  // GTEST_SKIP returns from this helper and marks the test skipped; the test bodies call nothing
  // after it.
  if (!resolve(table, c.url) || !resolve(table, c.key)) {
    GTEST_SKIP() << "the page build has no asset of this kind";
  }
  common::SchemeResponse response = serveAssetRequest(table, c.url);
  // The expected body is the table's own decompressed entry, so the check is that the URL reaches
  // the right key.
  std::optional<std::vector<std::uint8_t>> expected = lookupAsset(table, c.key);
  ASSERT_TRUE(expected) << c.key;
  EXPECT_EQ(response.status, 200) << c.url;
  // Only HTML keys get the policy header, while the type comes from the row, which can differ from
  // the key's extension.
  Headers headers = c.key.ends_with(".html") ? expectedPageHeaders(table, c.type, c.key) : expectedHeaders(c.type);
  EXPECT_EQ(response.headers, headers) << c.url;
  EXPECT_EQ(response.body, *expected) << c.url << " should be answered with " << c.key;
}

// The row name becomes the test name suffix, so names must be unique and use only letters, digits
// and underscores.
std::string caseName(const testing::TestParamInfo<ServeCase>& info) { return info.param.name; }

// The rows expect the query and fragment to be dropped, ".html" to be tried, an encoded slash or a
// backslash to act as "/", "." segments and extra or trailing slashes to be ignored, while ".."
// stays unresolved, case matters, and any other origin or scheme falls back to /index.html.
const ServeCase kPageRequests[] = {
    {"Root", "app://localhost/", "/index.html", "text/html"},
    {"EmptyPath", "app://localhost", "/index.html", "text/html"},
    {"QueryOnly", "app://localhost?x=1", "/index.html", "text/html"},
    {"QueryAndFragment", "app://localhost/index.html?x=1#top", "/index.html", "text/html"},
    {"HtmlAdded", "app://localhost/index", "/index.html", "text/html"},
    {"FolderFallsBack", "app://localhost/assets/", "/index.html", "text/html"},
    {"MissingScriptIsThePage", "app://localhost/missing.js", "/index.html", "text/html"},
    {"Script", "app://localhost{script}", "{script}", "text/javascript"},
    {"ScriptWithQuery", "app://localhost{script}?v=2", "{script}", "text/javascript"},
    {"Worker", "app://localhost{worker}", "{worker}", "text/javascript"},
    {"StyleSheet", "app://localhost{style}", "{style}", "text/css"},
    {"Icon", "app://localhost/icon.png", "/icon.png", "image/png"},
    {"EncodedSlash", "app://localhost/assets%2F{script-name}", "{script}", "text/javascript"},
    {"EncodedLetter", "app://localhost/%69con.png", "/icon.png", "image/png"},
    {"Backslash", "app://localhost/assets\\{script-name}", "{script}", "text/javascript"},
    {"DotSegment", "app://localhost/./icon.png", "/icon.png", "image/png"},
    {"DoubleSlash", "app://localhost//icon.png", "/icon.png", "image/png"},
    {"TrailingSlashOnFile", "app://localhost/icon.png/", "/icon.png", "image/png"},
    {"ParentSegmentStays", "app://localhost/assets/../icon.png", "/index.html", "text/html"},
    {"CaseSensitive", "app://localhost/ICON.PNG", "/index.html", "text/html"},
    {"LonePercent", "app://localhost/100%", "/index.html", "text/html"},
    {"OtherOrigin", "https://localhost/icon.png", "/index.html", "text/html"},
    {"OtherScheme", "file:///icon.png", "/index.html", "text/html"},
};

class ServePageBuild : public testing::TestWithParam<ServeCase> {};

TEST_P(ServePageBuild, AnswersFromTheTable) { expectServed(embeddedAssetTable(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Requests, ServePageBuild, testing::ValuesIn(kPageRequests), caseName);

// The same rows against the fixture build, which has every kind, and the
// lookups the page build cannot show.
const ServeCase kFixtureOnlyRequests[] = {
    {"SecondLookupAddsHtml", "app://localhost/page", "/page.html", "text/html"},
    {"ThirdLookupAddsIndex", "app://localhost/docs", "/docs/index.html", "text/html"},
    {"ThirdLookupWithSlash", "app://localhost/docs/", "/docs/index.html", "text/html"},
    {"Utf8Name", "app://localhost/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain"},
    {"InvalidUtf8NameIsMissing", "app://localhost/caf%E9.txt", "/index.html", "text/html"},
    {"Json", "app://localhost/data.json", "/data.json", "application/json"},
    {"SvgGoesByExtension", "app://localhost/logo.svg", "/logo.svg", "image/svg+xml"},
    {"SniffedHtmlWinsOverTxt", "app://localhost/frag.txt", "/frag.txt", "text/html"},
    // The type comes from the request path, not from the matched key.
    {"TypeFromRequestPath", "app://localhost/readme.txt", "/readme.txt.html", "text/plain"},
};

// Page rows come first, then the fixture-only rows, so the fixture suite runs every page row too.
std::vector<ServeCase> fixtureCases() {
  std::vector<ServeCase> cases(std::begin(kPageRequests), std::end(kPageRequests));
  cases.insert(cases.end(), std::begin(kFixtureOnlyRequests), std::end(kFixtureOnlyRequests));
  // The fixture has no icon: the rows that reach it fall back to the page.
  for (ServeCase& c : cases) {
    // The fixture's walk lists no /icon.png, so rows that would reach it expect the fallback page
    // with its HTML type.
    if (c.key == "/icon.png") {
      c.key = "/index.html";
      c.type = "text/html";
    }
  }
  return cases;
}

class ServeFixtureBuild : public testing::TestWithParam<ServeCase> {};

TEST_P(ServeFixtureBuild, AnswersFromTheTable) { expectServed(fixtureAssetTable(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Requests, ServeFixtureBuild, testing::ValuesIn(fixtureCases()), caseName);

// A hand-built table: "/index.html" and some entries hold broken streams.
class BrokenTable : public testing::Test {
 protected:
  // The string_views are taken only after the last add, since a later push_back can reallocate
  // m_keys and move the strings they would point into.
  void SetUp() override {
    add("/index.html", test::bytes("this is not a brotli stream"));
    add("/bad.js", test::bytes("\xFF\xFF\xFF\xFF"));
    add("/bad.js.html", compress("<html>the fallback</html>"));
    std::vector<std::uint8_t> cut = compress("body { color: red; } body { color: blue; }");
    // Dropping the last two bytes leaves a stream that ends before it is complete.
    cut.resize(cut.size() - 2);
    add("/cut.css", cut);
    // A lone 0xE9 byte is not valid UTF-8, which the HTML test below relies on.
    add("/latin.html", compress("<p>caf\xE9</p>"));
    std::vector<std::string_view> keys;
    for (const std::string& k : m_keys) keys.push_back(k);
    m_index = buildAssetIndex(keys);
    for (std::size_t i = 0; i < m_keys.size(); ++i) m_entries.push_back({m_keys[i], m_stored[i]});
    // The index is built from the same keys in the same order as the entries, so positions in both
    // agree.
    m_table = {m_entries, {}, {}, m_index.view()};
  }

  void add(std::string key, std::vector<std::uint8_t> stored) {
    m_keys.push_back(std::move(key));
    m_stored.push_back(std::move(stored));
  }

  static std::vector<std::uint8_t> compress(std::string_view plain) {
    // Sixteen bytes of slack above the bound; `size` goes in as the buffer capacity and comes back
    // as the compressed length, which the resize then keeps.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
    out.resize(size);
    return out;
  }

  std::vector<std::string> m_keys;
  std::vector<std::vector<std::uint8_t>> m_stored;
  std::vector<AssetEntry> m_entries;
  AssetIndexData m_index;
  EmbeddedAssetTable m_table;
};

TEST_F(BrokenTable, FailsOnlyWhenThePageItselfCannotBeDecoded) {
  struct Case {
    const char* url;
    const char* body;
  };
  // The bodies name the decoded path without its leading slash: "a%20b/?q" loses its query and
  // trailing slash and gains a space. The root and the other origin fail because /index.html
  // itself does not decode, so the fallback has nothing to give.
  const Case failures[] = {
      {"app://localhost/nothing", "asset not found: nothing"},
      {"app://localhost/", "asset not found: index.html"},
      {"app://localhost/a%20b/?q", "asset not found: a b"},
      {"https://elsewhere/x", "asset not found: index.html"},
      // A truncated stream counts as missing.
      {"app://localhost/cut.css", "asset not found: cut.css"},
  };
  for (const Case& c : failures) {
    common::SchemeResponse response = serveAssetRequest(m_table, c.url);
    EXPECT_EQ(response.status, 500) << c.url;
    // Failures use a 500 status with a plain-text type and no policy header.
    EXPECT_EQ(response.headers, expectedHeaders("text/plain")) << c.url;
    EXPECT_EQ(test::text(response.body), c.body) << c.url;
  }
}

TEST_F(BrokenTable, ABrokenEntryFallsThroughToTheNextLookup) {
  // "/bad.js" holds bytes that do not decode, so the lookup goes on to "/bad.js.html", which does.
  common::SchemeResponse response = serveAssetRequest(m_table, "app://localhost/bad.js");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(test::text(response.body), "<html>the fallback</html>");
  // Typed by the request path "bad.js", where the sniffed HTML wins.
  EXPECT_EQ(response.headers, expectedPageHeaders(m_table, "text/html", "/bad.js.html"));
}

TEST_F(BrokenTable, HtmlIsServedAsValidUtf8) {
  common::SchemeResponse response = serveAssetRequest(m_table, "app://localhost/latin.html");
  EXPECT_EQ(response.status, 200);
  // The invalid byte is replaced by EF BF BD, the UTF-8 form of U+FFFD, before the page is served.
  EXPECT_EQ(test::text(response.body), "<p>caf\xEF\xBF\xBD</p>");
  EXPECT_EQ(response.headers, expectedPageHeaders(m_table, "text/html", "/latin.html"));
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  // An escape is decoded only when "%" is followed by two hex digits, in either case; otherwise
  // the "%" is kept as it is, "%%41" keeps the first "%" and decodes the second, and "%00" yields
  // a real zero byte.
  EXPECT_EQ(percentDecode("a%20b"), "a b");
  EXPECT_EQ(percentDecode("%2f%2F"), "//");
  EXPECT_EQ(percentDecode("100%"), "100%");
  EXPECT_EQ(percentDecode("%4"), "%4");
  EXPECT_EQ(percentDecode("%zz%41"), "%zzA");
  EXPECT_EQ(percentDecode("%%41"), "%A");
  EXPECT_EQ(percentDecode("%00"), std::string(1, '\0'));
}

}  // namespace
}  // namespace lumetra::assets
