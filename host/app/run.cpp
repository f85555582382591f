/*
 * Starts the host process and shuts it down. Services are registered, the application context is
 * built on a thread of its own, the renderer is chosen, GTK is started and the framework
 * application is built. The web view delegate is then wired to assets, requests, file opening and
 * drops, and the event loop runs while the configured windows are created. Every start-up failure
 * goes through fail and exit code 101, and each StartupSeams hook is checked at the step it fails.
 * At the end, requests are closed and given kSettleTime to finish, and the exit event runs before
 * one of two ways out.
 */
#include "host/app/run.h"

#include "host/app/renderer_choice.h"

#include "host/assets/embedded.h"
#include "host/assets/serve.h"
#include "host/common/utf8.h"
#include "host/context/application_context.h"
#include "host/framework/application.h"
#include "host/platform/gtk/event_loop.h"
#include "host/platform/gtk/gtk_platform.h"
#include "host/platform/gtk/web_view_host.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/fs/fs_service.h"
#include "host/services/fs/open_file.h"
#include "host/services/store/store_service.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

namespace lumetra::app {
namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;  // 8 MiB, not 8,000,000
// "create-context" is 14 characters, so it fits the 16-byte limit that counts the terminator.
constexpr const char* kContextThreadName = "create-context";  // at most 15 characters on Linux

// _Exit skips atexit handlers and destructors, so stderr is flushed by hand first or the message
// could be lost.
[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// Shared by the starting thread and the worker: the worker writes result, and createContext reads
// it only after pthread_join.
struct ContextJob {
  assets::EmbeddedAssetTable table;
  const StartupSeams* seams;
  std::optional<context::ApplicationContext> result;
};

// No exception may leave a pthread start routine, so every throw is caught here; result then stays
// empty, which createContext reports as a failure.
void* createContextOnThread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    // The seam runs on the worker so that its throw takes the same path as a real creation
    // failure.
    if (job->seams->beforeContext) job->seams->beforeContext();
    job->result.emplace(context::createApplicationContext(job->table));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' panicked: %s\n", kContextThreadName, e.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' panicked\n", kContextThreadName);
  }
  return nullptr;
}

// Runs createApplicationContext on its own thread with an 8 MiB stack and joins it at once.
context::ApplicationContext createContext(assets::EmbeddedAssetTable table, const StartupSeams& seams) {
  // job lives on this stack frame; that holds because the thread is joined before the function
  // returns.
  ContextJob job{table, &seams, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // A non-zero seam value stands in for pthread_create's error code: creation is skipped and
  // strerror of that value is printed.
  int rc = seams.createThread ? seams.createThread() : 0;
  if (rc == 0) rc = pthread_create(&thread, &attr, createContextOnThread, &job);
  // The attributes may be destroyed once pthread_create has run.
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  // Joined at once: the thread exists only to give creation a larger stack, not to run in
  // parallel.
  pthread_join(thread, nullptr);
  // An empty result means the worker caught an exception and printed it.
  if (!job.result) {
    fail(std::string("the generated ") + kFrameworkName + " `Context` panicked during creation");
  }
  return std::move(*job.result);
}

// Copies one window's configuration field by field and adds the application-wide icon from the
// context.
platform::gtk::WindowOptions windowOptions(const context::ApplicationContext& ctx,
                                           const context::WindowConfig& window) {
  platform::gtk::WindowOptions params;
  params.label = window.label;
  params.url = window.url;
  params.title = window.title;
  params.width = window.width;
  params.height = window.height;
  params.minWidth = window.minWidth;
  params.minHeight = window.minHeight;
  params.resizable = window.resizable;
  params.decorations = window.decorations;
  params.visible = window.visible;
  params.focus = window.focus;
  params.iconRgba = ctx.icon.rgba;
  params.iconWidth = ctx.icon.width;
  params.iconHeight = ctx.icon.height;
  return params;
}

}  // namespace

void run(const RunOptions& options) {
  const StartupSeams& seams = options.seams;

  // The services are registered before the context exists; the builder is consumed by build
  // further down.
  framework::ApplicationBuilder builder;
  builder.registerService(services::store::makeStoreService());
  builder.registerService(services::dialog::makeDialogService());
  builder.registerService(services::fs::makeFsService());

  // Fixed for the run: the application and the views borrow from it.
  const context::ApplicationContext context = createContext(assets::embeddedAssetTable(), seams);

  // The prefix for every failure message from here until the loop runs.
  const std::string runError = std::string("error while running ") + kFrameworkName + " application: ";
  if (seams.buildError) {
    if (auto error = seams.buildError()) fail(runError + error->text);
  }
  // Must stay before initToolkit, or GTK and WebKit would start without the chosen variable.
  chooseRenderer();
  if (auto error = platform::gtk::initToolkit()) fail(runError + error->text);
  auto platform = std::make_unique<platform::gtk::GtkPlatform>();
  framework::ApplicationSettings settings{context.permissions, context.config.identifier};
  // The application is built against *platform, so platform must outlive it; the teardown at the
  // end keeps that order.
  auto built = std::move(builder).build(std::move(settings), *platform);
  if (!built) fail(runError + built.error());
  framework::Application& application = **built;

  platform::gtk::WebViewHostDelegate delegate;
  // These lambdas capture context and application by reference; both stay alive because run never
  // returns.
  delegate.serveAsset = [&context](std::string_view uri) {
    return assets::serveAssetRequest(context.assets.table(), uri);
  };
  delegate.handleRequest = [&application](std::string request, framework::Caller caller, framework::Responder respond) {
    application.handleRequest(request, caller, std::move(respond));
  };
  // The pointer is dereferenced unchecked in openFile, so this relies on the FsService
  // registration above.
  const services::fs::FsService* files = application.services().find<services::fs::FsService>();
  delegate.openFile = [&context, files](const std::string& path, const framework::Caller& caller) {
    auto opened = services::fs::openFileForCaller(context.permissions, wire::kAppOrigin, *files, caller, path);
    // A failure answer carries descriptor -1, an empty path, size 0 and the error text.
    if (!opened) return platform::gtk::OpenedFileAnswer{-1, {}, 0, common::utf8Lossy(opened.error())};
    // release moves ownership of the descriptor out of the opened file and into the answer.
    return platform::gtk::OpenedFileAnswer{opened->file.release(), common::utf8Lossy(opened->path), opened->size, {}};
  };
  delegate.filesDropped = [&application](std::vector<std::string> paths) {
    application.addDroppedPaths(std::move(paths));
  };
  // Closing the last window ends runEventLoop, which lets run go on to shutdown.
  delegate.lastWindowClosed = [] { platform::gtk::quitEventLoop(); };
  delegate.initScripts = application.initScripts();
  platform::gtk::WebViewHost host(std::move(delegate), options.automation);

  // The callback runs once the loop is running; an error it returns comes back as loopError.
  auto loopError = platform::gtk::runEventLoop([&]() -> std::optional<framework::Error> {
    if (seams.windowError) {
      if (auto error = seams.windowError()) return error;
    }
    // The instead seam replaces both window creation and setParentWindow.
    if (seams.instead) {
      seams.instead(application, host.life());
      return std::nullopt;
    }
    for (const auto& window : context.config.windows) {
      if (!window.create) continue;
      // The first failing window stops the loop; windows made before it already exist.
      if (auto error = host.createWindow(windowOptions(context, window))) return error;
    }
    // The platform is given the main window only after every window to create exists.
    platform->setParentWindow(host.mainWindow());
    return std::nullopt;
  });
  if (loopError) fail("Failed to setup app: " + loopError->text);

  // No new requests; those in flight finish (the main context still runs their replies and lookups).
  host.life().close();
  // settled is false when the in-flight requests did not finish within kSettleTime.
  const bool settled = platform::gtk::settle([&host] { return host.life().idle(); }, kSettleTime);

  // The exit event: services save what they hold (the store file); failures go nowhere.
  application.exit();
  if (!settled) {
    // A thread still serves a request: end without running the destructors it may use.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // Reset before platform, because the application was built against it.
  built->reset();  // joins the framework's workers
  platform.reset();
  // Unlike _Exit, exit runs atexit handlers and static destructors.
  std::exit(0);
}

}  // namespace lumetra::app
