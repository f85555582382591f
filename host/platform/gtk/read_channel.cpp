/*
 * Serves the extension's file-open request. serveReadFile checks the parameter, the closing state
 * and whether the delegate has openFile, then puts everything in an OpenJob owned by a GTask.
 * openOnWorker runs the delegate's openFile on GLib's thread pool, and onOpened replies back on
 * the calling main context with the descriptor or the failure text.
 */
#include "host/platform/gtk/read_channel.h"

#include "host/framework/wire.h"
#include "host/platform/gtk/gobject_hold.h"
#include "host/platform/gtk/gtk_platform.h"
#include "host/platform/gtk/message_channel.h"
#include "host/platform/gtk/web_extension/bridge_messages.h"
#include "host/platform/gtk/web_view_host.h"

#include <memory>

namespace lumetra::platform::gtk {
namespace {

// Owned by the GTask's data and deleted when the task is finalized; `delegate` points into the
// host, which must outlive the job.
struct OpenJob {
  std::shared_ptr<WebKitUserMessage> message;
  LifeCycle::Work work;
  std::string path;
  framework::Caller caller;
  const WebViewHostDelegate* delegate;
  OpenedFileAnswer answer;
};

void answer(OpenJob& job) {
  // A negative descriptor means the open failed and `error` holds the reason.
  if (job.answer.fd >= 0) {
    g_autoptr(GUnixFDList) fds = g_unix_fd_list_new_from_array(&job.answer.fd, 1);  // takes the descriptor
    replyToExtension(job.message.get(), kReadFileOpened,
                     g_variant_new(kReadFileOpenedType, job.answer.path.c_str(), static_cast<guint64>(job.answer.size)),
                     fds);
  } else {
    replyToExtension(job.message.get(), kReadFileFailed, job.answer.error);
  }
  job.message.reset();  // here, on the main thread: the task may end on its worker
  job.work.reset();
}

void openOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<OpenJob*>(data);
  // The result goes into the job, not the task: the boolean return only signals completion.
  job->answer = job->delegate->openFile(job->path, job->caller);
  g_task_return_boolean(task, TRUE);
}

void onOpened(GObject*, GAsyncResult* result, gpointer) {
  // Runs on the main context that called serveReadFile, so answer sends the reply and releases the
  // job's references there.
  answer(*static_cast<OpenJob*>(g_task_get_task_data(G_TASK(result))));
}

}  // namespace

// The caller is the view the message came from, as the host knows it, never
// anything the web process says.
void serveReadFile(WebViewHost& host, WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    // A parameter that is missing or not a string is answered as an invalid "path" argument.
    return replyToExtension(message, kReadFileFailed,
                            wire::invalidArgsText("path", wire::kReadFileCommand, wire::kExpectedString));
  }
  if (host.life().closing()) return replyToExtension(message, kReadFileFailed, LifeCycle::kClosingText);
  // A delegate without openFile refuses the read as not allowed.
  if (!host.delegate().openFile) {
    return replyToExtension(message, kReadFileFailed, wire::notAllowedText(wire::kReadFileCommand));
  }
  auto job = std::make_unique<OpenJob>(OpenJob{holdObject(message),
                                               host.life().beginRequest(),
                                               g_variant_get_string(parameters, nullptr),
                                               host.callerOf(view),
                                               &host.delegate(),
                                               {}});
  // g_autoptr drops this function's reference; g_task_run_in_thread holds its own until the
  // callback has run.
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, onOpened, nullptr);
  g_task_set_task_data(task, job.release(), [](gpointer data) { delete static_cast<OpenJob*>(data); });
  g_task_run_in_thread(task, openOnWorker);
}

}  // namespace lumetra::platform::gtk
