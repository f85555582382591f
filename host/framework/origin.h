#pragma once
// The origin of a document address, as the admission check compares it.

#include <string>
#include <string_view>

namespace lumetra::framework {

// "scheme://host[:port]" of an address with an authority: the scheme in lower
// case, any user part dropped, no port when none (or 0) is given. Empty for an
// address without a host (about:, blob:, data:) or one that does not parse.
std::string originOf(std::string_view uri);

// Whether a frame may reach the host: only the main frame, and only while its
// document has the app origin. Checked when the page's functions are installed
// and again at each call.
bool frameMayUseHost(bool isMainFrame, std::string_view uri);

}  // namespace lumetra::framework
