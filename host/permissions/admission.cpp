/*
 * Admits a page request unless its operation is denied. Every grant for that operation whose
 * origin and window or webview label match admits it and adds its scope once; labelMatches is the
 * glob for labels.
 */
#include "host/permissions/admission.h"

#include <algorithm>

namespace lumetra::permissions {

namespace {

bool originMatches(const Grant& grant, const Requester& requester) {
  if (grant.origin == OriginKind::Local) {
    // A local grant needs a non-empty local origin equal to the requester's.
    return !requester.localOrigin.empty() && requester.origin == requester.localOrigin;
  }
  return std::find(grant.remoteOrigins.begin(), grant.remoteOrigins.end(), requester.origin) !=
         grant.remoteOrigins.end();
}

bool anyMatches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const std::string& pattern) { return labelMatches(pattern, label); });
}

}  // namespace

bool labelMatches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remember the star; a later mismatch retries with it taking one more character, e.g. "m*n"
      // on "maxn" backs up twice.
      star = p++;
      resume = l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Admission admitRequest(const PermissionSet& set, std::string_view operation, const Requester& requester) {
  Admission admission;
  if (std::find(set.deniedOperations.begin(), set.deniedOperations.end(), operation) != set.deniedOperations.end()) {
    return admission;
  }
  for (const Grant& grant : set.grants) {
    if (grant.operation != operation || !originMatches(grant, requester)) continue;
    // An empty webview label never matches webview patterns, even "*".
    bool labelOk = anyMatches(grant.windowPatterns, requester.windowLabel) ||
                   (!requester.webviewLabel.empty() && anyMatches(grant.webviewPatterns, requester.webviewLabel));
    if (!labelOk) continue;
    admission.admitted = true;
    if (grant.scope &&
        std::find(admission.scopes.begin(), admission.scopes.end(), *grant.scope) == admission.scopes.end()) {
      admission.scopes.push_back(*grant.scope);
    }
  }
  return admission;
}

}  // namespace lumetra::permissions
