#pragma once
// The permission set compiled into the executable: which operations the page
// may request, from which window and origin, and the file-read scope.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::permissions {

// Where a grant allows requests from. Local: the page the framework serves
// from its own scheme; remote origins are never granted here.
enum class OriginKind { Local, Remote };

struct Grant {
  std::string operation;                    // "service.operation", e.g. "store.get"
  std::vector<std::string> windowPatterns;  // "main"
  std::vector<std::string> webviewPatterns;
  OriginKind origin = OriginKind::Local;
  std::vector<std::string> remoteOrigins;  // only with OriginKind::Remote
  std::optional<int> scope;
};

struct ScopeEntry {
  std::string path;  // a folder pattern such as "$HOME/**"
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

struct PermissionSet {
  std::vector<Grant> grants;
  std::vector<std::string> deniedOperations;
  std::map<int, Scope> scopes;
  std::map<std::string, Scope> globalScopes;  // by service name
};

// The file-read scope's number.
inline constexpr int kFileReadScope = 1;

// The set this program is built with: 20 grants for window "main" from the
// local origin, no denials, and scope 1 over the seven user folders.
PermissionSet compiledPermissionSet();

}  // namespace lumetra::permissions
