/*
 * Builds the shipped permission set: one grant per listed operation, each for window "main" from
 * the local origin. Only fs.readFile is tied to the file-read scope, whose allow list holds seven
 * folder patterns and no denials.
 */
#include "host/permissions/permission_set.h"

#include <array>
#include <string_view>

namespace lumetra::permissions {

namespace {

constexpr std::string_view kMainWindow = "main";

constexpr std::array<std::string_view, 20> kGrantedOperations = {
    "dialog.ask",      "dialog.confirm", "dialog.message", "dialog.open",   "dialog.save",
    "fs.readFile",     "store.clear",    "store.delete",   "store.entries", "store.get",
    "store.get_store", "store.has",      "store.keys",     "store.length",  "store.load",
    "store.reload",    "store.reset",    "store.save",     "store.set",     "store.values",
};

}  // namespace

PermissionSet compiledPermissionSet() {
  PermissionSet set;
  for (std::string_view operation : kGrantedOperations) {
    Grant grant;
    grant.operation = std::string(operation);
    grant.windowPatterns = {std::string(kMainWindow)};
    grant.origin = OriginKind::Local;
    // Only this grant carries a scope, so admitting any other operation yields no scopes.
    if (operation == "fs.readFile") grant.scope = kFileReadScope;
    set.grants.push_back(std::move(grant));
  }
  set.scopes[kFileReadScope].allow = {
      {"$HOME/**"}, {"$DESKTOP/**"}, {"$DOCUMENT/**"}, {"$DOWNLOAD/**"}, {"$AUDIO/**"}, {"$VIDEO/**"}, {"$PICTURE/**"},
  };
  return set;
}

}  // namespace lumetra::permissions
