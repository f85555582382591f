/*
 * Builds the page's Content-Security-Policy string from the table's CSP hash sources.
 */
#include "host/assets/page_policy.h"

namespace lumetra::assets {

// Only Script hashes join script-src after 'self'; Style entries are skipped, and style-src allows
// 'unsafe-inline' instead.
std::string pagePolicy(std::span<const CspHashEntry> hashes) {
  std::string scripts = "'self'";
  for (const CspHashEntry& hash : hashes) {
    if (hash.kind == CspHashKind::Script) scripts += " " + std::string(hash.source);
  }
  return "default-src 'none'; script-src " + scripts +
         "; worker-src 'self'; connect-src 'self'; img-src 'self' blob: data:; media-src 'self' blob: data:; "
         "font-src 'self' blob: data:; style-src 'self' blob: 'unsafe-inline'; frame-src 'none'; "
         "child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";
}

}  // namespace lumetra::assets
