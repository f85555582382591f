// Asset serving over arbitrary request addresses, against one compiled-in
// table (LUMETRA_FUZZ_TABLE names its function). The input is the address
// after "app://localhost"; the same bytes also go through the helpers alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/assets/asset_key.h"
#include "host/assets/asset_table.h"
#include "host/assets/mime_type.h"
#include "host/assets/serve.h"
#include "host/common/utf8.h"
#include "host/framework/wire.h"
#include "host/permissions/path_match.h"

namespace lumetra::assets {
EmbeddedAssetTable LUMETRA_FUZZ_TABLE();
}

namespace {

using namespace lumetra::assets;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s for input of %zu bytes\n", what, input.size());
  std::abort();
}

void check(const EmbeddedAssetTable& table, std::string_view url, std::string_view input) {
  lumetra::common::SchemeResponse response = serveAssetRequest(table, url);
  // Both tables hold index.html, so every address is answered.
  if (response.status != 200) fail("status other than 200", input);
  if (response.headers.size() < 2 || response.headers[0].first != "Access-Control-Allow-Origin" ||
      response.headers[0].second != lumetra::wire::kAppOrigin || response.headers[1].first != "Content-Type" ||
      response.headers[1].second.empty()) {
    fail("unexpected headers", input);
  }
  // Answers with the page's HTML carry its policy as a third header.
  if (response.headers.size() > 3 ||
      (response.headers.size() == 3 &&
       (response.headers[2].first != "Content-Security-Policy" || response.headers[2].second.empty()))) {
    fail("unexpected policy header", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const EmbeddedAssetTable table = LUMETRA_FUZZ_TABLE();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  check(table, std::string(lumetra::wire::kAppOrigin) + std::string(input), input);
  check(table, input, input);

  // The two UTF-8 checks agree: the lossy copy is the text itself exactly
  // when the text is valid, and it is always valid.
  std::string lossy = lumetra::common::utf8Lossy(input);
  if (!lumetra::permissions::isValidUtf8(lossy)) fail("utf8Lossy gave invalid UTF-8", input);
  if ((lossy == input) != lumetra::permissions::isValidUtf8(input)) fail("UTF-8 checks disagree", input);

  if (percentDecode(input).size() > input.size()) fail("percentDecode grew the text", input);
  (void)assetKeyFromPath(input);

  std::span<const std::uint8_t> bytes(data, size);
  if (chooseMimeType(bytes, input).empty()) fail("empty content type", input);
  return 0;
}
