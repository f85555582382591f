/*
 * Serves fs.readFile. It checks the path and the optional baseDir, then joins the scopes granted
 * to the request with the global "fs" scope. Acceptance runs against that scope and the allowed
 * set, and the accepted file is opened by descriptor and read into the reply. Dropped paths, and
 * paths picked through the dialog service, are added to the allowed set.
 */
#include "host/services/fs/fs_service.h"

#include "host/framework/args.h"
#include "host/services/fs/open_file.h"

#include <filesystem>

namespace lumetra::services::fs {

using framework::Response;

// Both pointers are read by every request, so the context must outlive the service.
std::optional<framework::Error> FsService::initialize(framework::ServiceContext& context) {
  m_platform = &context.platform;
  m_permissions = &context.permissions;
  return std::nullopt;
}

framework::Result<AcceptedPath> FsService::accept(const ReadRequest& request, const std::vector<int>& scopes) const {
  permissions::Scope scope;
  auto addScope = [&scope](const permissions::Scope& part) {
    scope.allow.insert(scope.allow.end(), part.allow.begin(), part.allow.end());
    scope.deny.insert(scope.deny.end(), part.deny.begin(), part.deny.end());
  };
  // Scope numbers absent from the permission set are skipped. Allow and deny lists are joined, and
  // the global scope's entries come last.
  for (int number : scopes) {
    if (auto it = m_permissions->scopes.find(number); it != m_permissions->scopes.end()) addScope(it->second);
  }
  if (auto it = m_permissions->globalScopes.find("fs"); it != m_permissions->globalScopes.end()) addScope(it->second);
  // Base folders are resolved through the platform at acceptance time.
  FolderLookup lookup = [this](framework::BaseFolder folder) { return m_platform->knownFolder(folder); };
  return acceptReadPath(request, scope, m_allowed, lookup);
}

void FsService::handle(framework::ServiceRequest request, framework::Responder respond) {
  if (request.operation != "readFile") return respond(Response::error("unknown fs operation: " + request.command));
  framework::Args args(request.command, request.args);
  auto path = args.string("path");
  if (!path) return respond(Response::error(path.error()));
  auto options = args.optionalObject("options");
  if (!options) return respond(Response::error(options.error()));
  // Without options there is no base folder.
  ReadRequest read{*path, std::nullopt};
  if (*options) {
    framework::Args optionArgs(request.command, **options);
    auto baseDir = optionArgs.optionalInteger("baseDir");
    if (!baseDir) return respond(Response::error(baseDir.error()));
    read.baseDir = *baseDir;
  }
  auto accepted = accept(read, request.scopes);
  if (!accepted) return respond(Response::error(accepted.error()));
  auto file = openAcceptedFile(*accepted);
  if (!file) return respond(Response::error(file.error()));
  // Reads at most the size recorded when the file was checked.
  auto bytes = readToEnd(file->file.get(), file->size, accepted->path);
  if (!bytes) return respond(Response::error(bytes.error()));
  respond(Response::bytes(std::move(*bytes)));
}

void FsService::onDroppedPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code error;
    // An error from is_directory, such as a missing path, counts as not a folder, so the path is
    // added as a single file.
    if (std::filesystem::is_directory(path, error)) {
      m_allowed.addFolder(path);
    } else {
      m_allowed.addFile(path);
    }
  }
}

std::unique_ptr<framework::Service> makeFsService() { return std::make_unique<FsService>(); }

}  // namespace lumetra::services::fs
