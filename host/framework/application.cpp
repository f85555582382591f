/*
 * Routes page requests to registered services. ApplicationBuilder moves its services into a
 * registry and rejects null pointers and duplicate names. It initialises the services in
 * registration order, then creates a single-thread queue for each InOrder service plus a shared
 * four-thread pool. handleRequest wraps the responder with answerOnce, parses the JSON and asks
 * the permission set to admit the command. It then finds the service by the text before the first
 * dot and posts the call to that service's queue or to the pool. Queued tasks point at services,
 * so the queues must stop before the services are destroyed.
 */
#include "host/framework/application.h"

#include "host/common/utf8.h"
#include "host/framework/page_json.h"
#include "host/framework/task_queue.h"
#include "host/permissions/admission.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cassert>
#include <exception>
#include <map>

namespace lumetra::framework {

namespace {

constexpr unsigned kWorkerThreads = 4;

// Wraps a responder so that it runs exactly once, with valid UTF-8: later
// calls are ignored, and a request dropped without a reply still gets one.
Responder answerOnce(Responder respond) {
  struct State {
    explicit State(Responder r) : responder(std::move(r)) {}
    ~State() {
      // The last copy of the wrapped responder is gone. If nobody answered, the page still gets an
      // error, and any throw here is swallowed because a destructor must not throw.
      if (answered.exchange(true)) return;
      try {
        responder(Response::error("the request ended without a reply"));
      } catch (...) {
      }
    }
    Responder responder;
    std::atomic<bool> answered{false};
  };
  auto state = std::make_shared<State>(std::move(respond));
  // All copies share one State, so whichever copy answers first wins and the rest are dropped.
  return [state](Response response) {
    // Error texts may echo a path's bytes: the page gets valid UTF-8.
    if (auto* error = std::get_if<Error>(&response.value)) error->text = common::utf8Lossy(error->text);
    if (!state->answered.exchange(true)) state->responder(std::move(response));
  };
}

struct ParsedRequest {
  std::string command;
  nlohmann::json args;
};

Result<ParsedRequest> parseRequest(std::string_view text) {
  PageJson parsed = parsePageJson(text);
  if (parsed.tooDeep) {
    return Error{"invalid request: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  nlohmann::json& json = parsed.value;
  if (json.is_discarded()) return Error{wire::kNotJsonText};
  if (!json.is_object()) return Error{"invalid request: not a JSON object"};
  auto cmd = json.find("cmd");
  if (cmd == json.end()) return Error{"invalid request: missing `cmd`"};
  if (!cmd->is_string()) return Error{"invalid request: `cmd` must be a string"};
  // Absent or null `args` becomes an empty object. Any other value is kept here and is checked for
  // being an object only after admission.
  ParsedRequest request{cmd->get<std::string>(), nlohmann::json::object()};
  auto args = json.find("args");
  if (args != json.end() && !args->is_null()) request.args = std::move(*args);
  return request;
}

}  // namespace

struct Application::Impl {
  explicit Impl(ApplicationSettings s) : settings(std::move(s)) {}

  ApplicationSettings settings;
  ServiceRegistry services;
  std::unique_ptr<TaskQueue> workers;
  std::map<const Service*, std::unique_ptr<TaskQueue>> inOrderQueues;

  void route(std::string_view requestJson, const Caller& caller, Responder respond);
};

void Application::Impl::route(std::string_view requestJson, const Caller& caller, Responder respond) {
  Result<ParsedRequest> parsed = parseRequest(requestJson);
  if (!parsed) return respond(Response::error(parsed.error()));
  ParsedRequest& request = *parsed;

  // The requester is built from the platform's Caller and the settings, never from the request
  // text.
  permissions::Requester requester{caller.windowLabel, {}, caller.origin, settings.localOrigin};
  permissions::Admission admission = permissions::admitRequest(settings.permissions, request.command, requester);
  // Admission runs before the args check, so a refused command gets the not-allowed text whatever
  // its arguments.
  if (!admission.admitted) return respond(Response::error(permissions::notAllowedText(request.command)));

  if (!request.args.is_object()) {
    return respond(Response::error("invalid request: `args` of command `" + request.command + "` must be an object"));
  }
  // "fs.read.all" goes to service "fs" with operation "read.all"; a command with no dot finds no
  // service.
  std::size_t dot = request.command.find('.');
  Service* service = dot == std::string::npos ? nullptr : services.find(request.command.substr(0, dot));
  if (!service) return respond(Response::error("no service is registered for command `" + request.command + "`"));

  ServiceRequest serviceRequest{request.command, request.command.substr(dot + 1), std::move(request.args),
                                std::move(admission.scopes)};
  // The task owns its request and a copy of the responder. A handler that throws answers with an
  // internal error, which answerOnce drops if the handler had already replied.
  auto task = [service, serviceRequest = std::move(serviceRequest), respond]() mutable {
    try {
      service->handle(std::move(serviceRequest), respond);
    } catch (const std::exception& error) {
      respond(Response::error(std::string("internal error: ") + error.what()));
    } catch (...) {
      respond(Response::error("internal error"));
    }
  };
  // An InOrder service's requests run one at a time, in posting order, on its own queue; all other
  // services share the worker pool.
  auto queue = inOrderQueues.find(service);
  (queue != inOrderQueues.end() ? *queue->second : *workers).post(std::move(task));
}

ApplicationBuilder::ApplicationBuilder() = default;
ApplicationBuilder::~ApplicationBuilder() = default;
ApplicationBuilder::ApplicationBuilder(ApplicationBuilder&&) noexcept = default;
ApplicationBuilder& ApplicationBuilder::operator=(ApplicationBuilder&&) noexcept = default;

ApplicationBuilder& ApplicationBuilder::registerService(std::unique_ptr<Service> service) {
  m_services.push_back(std::move(service));
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(ApplicationSettings settings, Platform& platform) && {
  auto impl = std::make_unique<Application::Impl>(std::move(settings));
  for (auto& service : m_services) {
    if (!service) return Error{"a registered service is missing"};
    // Names must be unique because each command finds its service by name.
    if (impl->services.find(service->name())) {
      return Error{"service registered twice: " + std::string(service->name())};
    }
    impl->services.add(std::move(service));
  }
  // The vector now holds only moved-from pointers.
  m_services.clear();
  ServiceContext context{platform, impl->settings.permissions, impl->settings.identifier, impl->services};
  for (const auto& service : impl->services.all()) {
    // A failed initialise abandons the build, and the services already initialised are destroyed
    // with impl.
    if (auto error = service->initialize(context)) {
      return Error{"failed to initialise service " + std::string(service->name()) + ": " + error->text};
    }
    if (service->threading() == Threading::InOrder) {
      impl->inOrderQueues.emplace(service.get(), std::make_unique<TaskQueue>(1));
    }
  }
  impl->workers = std::make_unique<TaskQueue>(kWorkerThreads);
  return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Application::~Application() {
  // Queues first: their tasks refer to the services.
  m_impl->workers.reset();
  m_impl->inOrderQueues.clear();
}

void Application::handleRequest(std::string_view requestJson, const Caller& caller, Responder respond) noexcept {
  Responder once = answerOnce(std::move(respond));
  try {
    // route gets a copy of the wrapper, so a throw after it has answered produces no second reply.
    m_impl->route(requestJson, caller, once);
  } catch (const std::exception& error) {
    once(Response::error(std::string("internal error: ") + error.what()));
  } catch (...) {
    once(Response::error("internal error"));
  }
}

std::vector<std::string> Application::initScripts() const {
  std::vector<std::string> scripts;
  for (const auto& service : m_impl->services.all()) {
    std::string script = service->initScript();
    // Services with nothing to inject are skipped, so the list can be shorter than the registry.
    if (!script.empty()) scripts.push_back(std::move(script));
  }
  return scripts;
}

void Application::addDroppedPaths(std::vector<std::string> paths) {
  for (const auto& service : m_impl->services.all()) service->onDroppedPaths(paths);
}

void Application::exit() noexcept {
  for (const auto& service : m_impl->services.all()) {
    try {
      // One failing service does not keep the later ones from saving.
      service->onExit();
    } catch (...) {
    }
  }
}

const ServiceRegistry& Application::services() const { return m_impl->services; }

}  // namespace lumetra::framework
