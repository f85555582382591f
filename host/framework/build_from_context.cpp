/*
 * Builds an application from a loaded context. It derives the settings from the context's
 * permissions and identifier plus the fixed app origin, runs the settings-based build, and only on
 * success gives the application shared ownership of the context.
 */
#include "host/context/application_context.h"
#include "host/framework/application.h"

namespace lumetra::framework {

Result<std::unique_ptr<Application>> ApplicationBuilder::build(context::ApplicationContext context,
                                                               Platform& platform) && {
  auto owned = std::make_shared<const context::ApplicationContext>(std::move(context));
  ApplicationSettings settings{owned->permissions, owned->config.identifier, std::string(wire::kAppOrigin)};
  Result<std::unique_ptr<Application>> built = std::move(*this).build(std::move(settings), platform);
  if (built) (*built)->adoptContext(std::move(owned));
  return built;
}

}  // namespace lumetra::framework
