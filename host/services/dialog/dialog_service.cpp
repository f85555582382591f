/*
 * Carries the page's dialog requests to the platform's native dialogs and answers through the
 * responder once the user is done. handle dispatches by operation. Each handler parses every
 * argument, answers with the first error it finds, and only then calls the platform with a
 * callback that builds the JSON reply. Paths picked in the open dialog are added to the file
 * service's allowed set before the reply, so a following fs.readFile of a pick can pass.
 * initScript replaces the page's alert and confirm with requests over the host bridge.
 */
#include "host/services/dialog/dialog_service.h"

#include "host/framework/args.h"
#include "host/services/fs/fs_service.h"

#include <filesystem>

namespace lumetra::services::dialog {

using framework::Args;
using framework::Error;
using framework::Response;
using nlohmann::json;

namespace {

// A missing or null "filters" gives no filters, while one malformed record or non-string extension
// fails the whole argument. Example: [{"name":"Images","extensions":["png","jpg"]}] gives one
// filter with two extensions.
framework::Result<std::vector<framework::FileFilter>> readFilters(const Args& args) {
  std::vector<framework::FileFilter> filters;
  auto it = args.json().find("filters");
  if (it == args.json().end() || it->is_null()) return filters;
  if (!it->is_array()) return args.error("filters", "expected a list");
  for (const json& item : *it) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions") ||
        !item["extensions"].is_array()) {
      return args.error("filters", "expected {name, extensions} records");
    }
    framework::FileFilter filter{item["name"].get<std::string>(), {}};
    for (const json& extension : item["extensions"]) {
      if (!extension.is_string()) return args.error("filters", "extensions must be strings");
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// The outer Result carries a type error and the inner optional carries absence; an absent kind
// means Info.
framework::Result<framework::MessageKind> readKind(const Args& args) {
  auto kind = args.optionalString("kind");
  if (!kind) return Error{kind.error()};
  if (!*kind || **kind == "info") return framework::MessageKind::Info;
  if (**kind == "warning") return framework::MessageKind::Warning;
  if (**kind == "error") return framework::MessageKind::Error;
  return args.error("kind", "expected \"info\", \"warning\" or \"error\"");
}

}  // namespace

// Both pointers are used by every later request, so the context's platform and registry must
// outlive the service.
std::optional<framework::Error> DialogService::initialize(framework::ServiceContext& context) {
  m_platform = &context.platform;
  m_services = &context.services;
  return std::nullopt;
}

// The unknown-operation error names the full command, not just the operation.
void DialogService::handle(framework::ServiceRequest request, framework::Responder respond) {
  const std::string& op = request.operation;
  if (op == "open") return open(request, std::move(respond));
  if (op == "save") return save(request, std::move(respond));
  if (op == "message" || op == "ask" || op == "confirm") return box(request, std::move(respond));
  respond(Response::error("unknown dialog operation: " + request.command));
}

void DialogService::open(const framework::ServiceRequest& request, framework::Responder respond) {
  Args args(request.command, request.args);
  framework::OpenDialogOptions options;
  auto title = args.optionalString("title");
  auto filters = readFilters(args);
  auto multiple = args.optionalBool("multiple", false);
  auto directory = args.optionalBool("directory", false);
  auto defaultPath = args.optionalString("defaultPath");
  // All arguments are parsed before any is checked, and the checks run in argument order, so the
  // reply names only the first bad one.
  for (const std::string* error :
       {title ? nullptr : &title.error(), filters ? nullptr : &filters.error(), multiple ? nullptr : &multiple.error(),
        directory ? nullptr : &directory.error(), defaultPath ? nullptr : &defaultPath.error()}) {
    if (error) return respond(Response::error(*error));
  }
  options.title = title->value_or("");
  options.filters = std::move(*filters);
  options.multiple = *multiple;
  options.directory = *directory;
  options.defaultPath = *defaultPath;

  // When no file service is registered, picks are still answered but are not made readable.
  fs::FsService* files = m_services->find<fs::FsService>();
  // The flags are copied into the callback, so the reply does not depend on `options` after open
  // returns.
  m_platform->openFileDialog(options, [files, multiple = options.multiple, directory = options.directory,
                                       respond](std::vector<std::string> paths) {
    // The picks join the readable set before the page hears of them.
    if (files) {
      // A folder pick allows the folder and everything beneath it; a file pick allows only that
      // file.
      for (const std::string& path : paths) directory ? files->allowFolder(path) : files->allowFile(path);
    }
    // A cancel gives null. With `multiple` the reply is a list, even of one path; otherwise it is
    // the first path as a string.
    if (paths.empty()) return respond(framework::jsonResponse(nullptr));
    if (multiple) return respond(framework::jsonResponse(paths));
    respond(framework::jsonResponse(paths.front()));
  });
}

void DialogService::save(const framework::ServiceRequest& request, framework::Responder respond) {
  Args args(request.command, request.args);
  auto title = args.optionalString("title");
  auto filters = readFilters(args);
  auto defaultPath = args.optionalString("defaultPath");
  // Same first-error-wins order as in open.
  if (!title) return respond(Response::error(title.error()));
  if (!filters) return respond(Response::error(filters.error()));
  if (!defaultPath) return respond(Response::error(defaultPath.error()));
  framework::SaveDialogOptions options{title->value_or(""), std::move(*filters), *defaultPath};
  m_platform->saveFileDialog(options, [respond](std::optional<std::string> path) {
    // A cancelled save dialog answers null.
    respond(path ? framework::jsonResponse(*path) : framework::jsonResponse(nullptr));
  });
}

void DialogService::box(const framework::ServiceRequest& request, framework::Responder respond) {
  Args args(request.command, request.args);
  auto message = args.string("message");
  auto title = args.optionalString("title");
  auto kind = readKind(args);
  auto okLabel = args.optionalString("okLabel");
  auto cancelLabel = args.optionalString("cancelLabel");
  for (const std::string* error :
       {message ? nullptr : &message.error(), title ? nullptr : &title.error(), kind ? nullptr : &kind.error(),
        okLabel ? nullptr : &okLabel.error(), cancelLabel ? nullptr : &cancelLabel.error()}) {
    if (error) return respond(Response::error(*error));
  }
  // An absent title or label becomes an empty string.
  framework::MessageOptions options{title->value_or(""), *message, *kind, okLabel->value_or(""),
                                    cancelLabel->value_or("")};
  // "message" only acknowledges the close. "ask" and "confirm" both use the confirmation box, told
  // apart by the boolean flag.
  if (request.operation == "message") {
    return m_platform->messageBox(options, [respond] { respond(framework::jsonResponse(nullptr)); });
  }
  m_platform->confirmBox(options, request.operation == "ask",
                         [respond](bool yes) { respond(framework::jsonResponse(yes)); });
}

std::string DialogService::initScript() const {
  // The replaced confirm returns a Promise rather than a boolean, and alert returns without
  // waiting. A reply may be a JSON string or an object, and an own "error" property rejects the
  // promise.
  return R"JS((function () {
  function request(cmd, args) {
    var host = window.lumetraHost;
    if (!host || !host.invoke) return Promise.reject('the host bridge is not available');
    return Promise.resolve(host.invoke({ cmd: cmd, args: args })).then(function (reply) {
      var parsed = typeof reply === 'string' ? JSON.parse(reply) : reply;
      if (parsed && Object.prototype.hasOwnProperty.call(parsed, 'error')) throw parsed.error;
      return parsed ? parsed.ok : undefined;
    });
  }
  function text(message) { return message === undefined ? '' : String(message); }
  Object.defineProperty(window, 'alert', {
    configurable: true, writable: true,
    value: function (message) { request('dialog.message', { message: text(message) }); }
  });
  Object.defineProperty(window, 'confirm', {
    configurable: true, writable: true,
    value: function (message) { return request('dialog.confirm', { message: text(message) }); }
  });
})();
)JS";
}

std::unique_ptr<framework::Service> makeDialogService() { return std::make_unique<DialogService>(); }

}  // namespace lumetra::services::dialog
