/*
 * Tests the compiled permission set and admitRequest. The set holds exactly twenty grants, each
 * for window "main" from the local origin. Only fs.readFile carries a scope, one allowing files
 * beneath seven user folders. admitRequest must admit each granted operation from the page, return
 * scope 1 for fs.readFile and none otherwise, and refuse any other operation, label or origin.
 * Denied operations override grants. labelMatches applies glob patterns to the whole label.
 */
#include "host/permissions/admission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace lumetra::permissions {
namespace {

// The twenty operation names the compiled set must grant, no more and no fewer.
const std::set<std::string> kGranted = {
    "dialog.ask",      "dialog.confirm", "dialog.message", "dialog.open",   "dialog.save",
    "fs.readFile",     "store.clear",    "store.delete",   "store.entries", "store.get",
    "store.get_store", "store.has",      "store.keys",     "store.length",  "store.load",
    "store.reload",    "store.reset",    "store.save",     "store.set",     "store.values",
};

// The last field is the origin that counts as local. The final refusal case leaves it empty, and
// then even a matching origin is refused.
Requester page(std::string_view label = "main", std::string_view origin = "app://localhost") {
  return {label, {}, origin, "app://localhost"};
}

TEST(PermissionSet, HoldsTheTwentyGrantsForWindowMainFromTheLocalOriginOnly) {
  PermissionSet set = compiledPermissionSet();
  ASSERT_EQ(set.grants.size(), 20u);
  std::set<std::string> names;
  for (const Grant& grant : set.grants) {
    names.insert(grant.operation);
    EXPECT_EQ(grant.windowPatterns, std::vector<std::string>{"main"}) << grant.operation;
    EXPECT_TRUE(grant.webviewPatterns.empty());
    EXPECT_EQ(grant.origin, OriginKind::Local);
    // A grant has a scope exactly when it is the fs.readFile grant.
    EXPECT_EQ(grant.scope.has_value(), grant.operation == "fs.readFile") << grant.operation;
  }
  EXPECT_EQ(names, kGranted);
  EXPECT_TRUE(set.deniedOperations.empty());
  EXPECT_TRUE(set.globalScopes.empty());
  ASSERT_EQ(set.scopes.size(), 1u);
  const Scope& scope = set.scopes.at(kFileReadScope);
  std::vector<std::string> allow;
  for (const ScopeEntry& entry : scope.allow) allow.push_back(entry.path);
  EXPECT_EQ(allow, (std::vector<std::string>{"$HOME/**", "$DESKTOP/**", "$DOCUMENT/**", "$DOWNLOAD/**", "$AUDIO/**",
                                             "$VIDEO/**", "$PICTURE/**"}));
  EXPECT_TRUE(scope.deny.empty());
}

TEST(Admission, AdmitsEveryGrantedOperationWithItsScopes) {
  PermissionSet set = compiledPermissionSet();
  for (const std::string& name : kGranted) {
    Admission admission = admitRequest(set, name, page());
    EXPECT_TRUE(admission.admitted) << name;
    // fs.readFile is the only granted operation that returns a scope, with id 1.
    EXPECT_EQ(admission.scopes, name == "fs.readFile" ? std::vector<int>{1} : std::vector<int>{}) << name;
  }
}

TEST(Admission, RefusesOtherOperationsWindowsAndOrigins) {
  PermissionSet set = compiledPermissionSet();
  struct Case {
    std::string operation;
    Requester requester;
  };
  const Case cases[] = {
      {"event.listen", page()},
      {"fs.writeFile", page()},
      {"fs.readDir", page()},
      {"window.setTitle", page()},
      {"app.version", page()},
      {"store.get ", page()},
      {"Store.get", page()},
      {"", page()},
      {"store.get", page("main2")},
      {"store.get", page("")},
      {"store.get", page("MAIN")},
      {"store.get", page("main", "http://localhost")},
      {"store.get", page("main", "")},
      {"fs.readFile", page("main", "https://evil.example")},
      // No local origin known: nothing counts as local.
      {"store.get", {"main", {}, "", ""}},
  };
  // The cases include a trailing space and capitalisation in the operation, "main2" and "MAIN" as
  // labels, and other schemes as origins, each of which must be refused.
  for (const Case& c : cases) {
    EXPECT_FALSE(admitRequest(set, c.operation, c.requester).admitted)
        << c.operation << " " << c.requester.windowLabel << " " << c.requester.origin;
  }
}

TEST(Admission, DeniedOperationsWinOverGrants) {
  PermissionSet set = compiledPermissionSet();
  // A deniedOperations entry refuses store.get even though the compiled set grants it, while
  // store.set stays admitted.
  set.deniedOperations = {"store.get"};
  EXPECT_FALSE(admitRequest(set, "store.get", page()).admitted);
  EXPECT_TRUE(admitRequest(set, "store.set", page()).admitted);
}

TEST(Admission, RefusalText) { EXPECT_EQ(notAllowedText("event.listen"), "Command event.listen not allowed by ACL"); }

// "*" matches any run of characters including none, and "?" exactly one character. The whole label
// must match, so "m*n" does not match "mains" and "main" does not match the empty label.
TEST(Admission, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true}, {"main", "main2", false}, {"main", "mai", false}, {"main", "", false},
      {"*", "", true},        {"*", "anything", true},  {"m*n", "main", true},  {"m*n", "mains", false},
      {"ma?n", "main", true}, {"ma?n", "man", false},   {"*-*", "a-b", true},   {"*-*", "ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(labelMatches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace lumetra::permissions
