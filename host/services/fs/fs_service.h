#pragma once
// The file service: the whole-file read (fs.readFile {path, options?:
// {baseDir?}} → the file's bytes) over the file-read scope and the allowed
// set of picked and dropped paths.

#include "host/framework/service.h"
#include "host/services/fs/allowed_paths.h"
#include "host/services/fs/read_access.h"

#include <memory>

namespace lumetra::services::fs {

class FsService final : public framework::Service {
 public:
  std::string_view name() const override { return "fs"; }
  std::optional<framework::Error> initialize(framework::ServiceContext& context) override;
  void handle(framework::ServiceRequest request, framework::Responder respond) override;
  // A dropped folder adds everything beneath it; the page is not told.
  void onDroppedPaths(const std::vector<std::string>& paths) override;

  void allowFile(const std::string& path) { m_allowed.addFile(path); }
  void allowFolder(const std::string& path) { m_allowed.addFolder(path); }

  // The acceptance steps for scopes granted to a request.
  framework::Result<AcceptedPath> accept(const ReadRequest& request, const std::vector<int>& scopes) const;

 private:
  framework::Platform* m_platform = nullptr;
  const permissions::PermissionSet* m_permissions = nullptr;
  AllowedPaths m_allowed;
};

std::unique_ptr<framework::Service> makeFsService();

}  // namespace lumetra::services::fs
