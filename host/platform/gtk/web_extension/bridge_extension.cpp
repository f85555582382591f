// Runs in the web process. Gives the app origin's main frame, and no other
// frame, the page's two ways to the host:
//   window.lumetraHost.invoke({cmd, args}) → Promise<string>, the reply's JSON;
//   window.lumetraHost.readFile(path) → Promise<Uint8Array>: the host checks
//   the request, opens the file and names the size it checked; this side reads
//   at most that many bytes from the descriptor it gets back into one typed
//   array on a worker thread and resolves on the main thread.
// Only this side sees which frame calls, so it keeps both from every frame but
// the app's main one; the host decides everything else.
//
// It also refuses, before it starts, every load of a page or its frames that is
// not for the app's own addresses (or data:, about:), so that no connection
// rests on the network session's settings alone.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/framework/navigation.h"
#include "host/framework/origin.h"
#include "host/framework/wire.h"
#include "host/permissions/admission.h"
#include "host/platform/gtk/web_extension/bridge_messages.h"
#include "host/services/fs/read_limit.h"

namespace lumetra::platform::gtk {
namespace {

WebKitWebExtension* g_extension = nullptr;

bool mayRead(WebKitFrame* frame) {
  const char* uri = frame ? webkit_frame_get_uri(frame) : nullptr;
  return uri && framework::frameMayUseHost(webkit_frame_is_main_frame(frame), uri);
}

std::string readFailure(const std::string& path, int error) { return wire::readFailureText(path, g_strerror(error)); }

std::string invalidPath(std::string_view reason) {
  return wire::invalidArgsText("path", wire::kReadFileCommand, reason);
}

// One readFile call, from the promise's executor to its settlement.
struct ReadJob {
  JSCContext* context = nullptr;
  JSGlobalContextRef global = nullptr;  // the same context, for the collection before a large read
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  std::string path;

  // Filled on the main thread, then by the worker.
  int fd = -1;
  JSCValue* array = nullptr;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;    // as the host checked it: the most that is read
  std::size_t filled = 0;  // read into `data`
  std::string error;

  ~ReadJob() {
    if (fd >= 0) ::close(fd);
    g_clear_object(&array);
    g_clear_object(&resolve);
    g_clear_object(&reject);
    g_clear_object(&context);
    if (global) JSGlobalContextRelease(global);
  }
};

void settle(ReadJob* job, JSCValue* value) {
  g_autoptr(JSCValue) result = jsc_value_function_call(job->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  delete job;
}

void fail(ReadJob* job, const std::string& text) {
  g_autoptr(JSCValue) result = jsc_value_function_call(job->reject, G_TYPE_STRING, text.c_str(), G_TYPE_NONE);
  delete job;
}

// A Uint8Array of `size` bytes and its storage; nothing when JavaScriptCore cannot allocate it.
JSCValue* newByteArray(JSCContext* context, std::size_t size, std::uint8_t** data) {
  g_autoptr(JSCValue) array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  if (jsc_context_get_exception(context) || !array || !jsc_value_is_typed_array(array)) {
    jsc_context_clear_exception(context);
    return nullptr;
  }
  gsize length = 0;
  *data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, &length));
  return static_cast<JSCValue*>(g_steal_pointer(&array));
}

// Asks for huge pages for a large array's storage before it is first touched:
// on this kind of machine the page faults of small pages, not the copy, bound
// the read. Advice only; the contents do not change.
void adviseHugePages(std::uint8_t* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2 << 20;
  if (size < 2 * kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Reads to the end into `to`, at most `room` bytes in all; false with job->error set on a failure.
bool readInto(ReadJob* job, std::uint8_t* to, std::size_t room, std::size_t& filled) {
  while (filled < room) {
    ssize_t n = ::read(job->fd, to + filled, room - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      job->error = readFailure(job->path, errno);
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

// Worker thread: only plain memory and the descriptor, no JavaScriptCore calls.
// A file that has grown since the host checked it is read up to that size, no further.
void readOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ReadJob*>(data);
  readInto(job, job->data, job->size, job->filled);
  ::close(job->fd);
  job->fd = -1;
  g_task_return_boolean(task, TRUE);
}

// Main thread: the read ended.
void onRead(GObject*, GAsyncResult*, gpointer data) {
  auto* job = static_cast<ReadJob*>(data);
  if (!job->error.empty()) return fail(job, job->error);
  if (job->filled == job->size) return settle(job, job->array);
  // The file shrank since the host checked it: the bytes that are there, as a
  // shorter view of the same storage, never a second buffer.
  g_autoptr(JSCValue) buffer = jsc_value_typed_array_get_buffer(job->array);
  g_autoptr(JSCValue) shorter =
      jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, static_cast<gssize>(job->filled));
  if (jsc_context_get_exception(job->context) || !shorter) {
    jsc_context_clear_exception(job->context);
    return fail(job, readFailure(job->path, ENOMEM));
  }
  settle(job, shorter);
}

// From this size on, the garbage of earlier reads is collected before the array is made.
constexpr std::size_t kCollectBefore = std::size_t{64} << 20;

// A page that reads a large file again drops the last copy, but the engine's
// collector frees it only after the next one is made, so two or three such
// buffers stood at once. A full collection first leaves one: the engine's
// synchronous collection, looked up at run time (it is outside the public
// headers); without it, its public hint, which only schedules one.
void collectGarbage(JSGlobalContextRef global) {
  using Collect = void (*)(JSContextRef);
  static const auto synchronous =
      reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  (synchronous ? synchronous : JSGarbageCollect)(global);
}

void startRead(ReadJob* job) {
  if (job->size >= kCollectBefore && job->global) collectGarbage(job->global);
  job->array = newByteArray(job->context, job->size, &job->data);
  if (!job->array) return fail(job, readFailure(job->path, ENOMEM));
  adviseHugePages(job->data, job->size);
  // The task always ends in onRead, which owns the job from then on.
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, onRead, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, readOnWorker);
}

// Main thread: the host's answer.
void onHostReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<ReadJob*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) return fail(job, error ? error->message : "no reply from the host");
  const char* name = webkit_user_message_get_name(reply);
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  std::string text = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(parameters, nullptr)
                         : "";
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  const bool opened = g_strcmp0(name, kReadFileOpened) == 0 && parameters &&
                      g_variant_is_of_type(parameters, G_VARIANT_TYPE(kReadFileOpenedType));
  if (opened && fds && g_unix_fd_list_get_length(fds) == 1) {
    g_autofree gchar* shownPath = nullptr;
    guint64 size = 0;
    g_variant_get(parameters, kReadFileOpenedType, &shownPath, &size);
    job->path = shownPath;
    job->fd = g_unix_fd_list_get(fds, 0, &error);  // our own duplicate
    if (job->fd < 0) return fail(job, readFailure(job->path, error ? error->code : EBADF));
    // The host refuses larger files; a reply that claims more is not believed.
    if (size > services::fs::kMaxWholeFileRead) return fail(job, services::fs::tooLargeText(job->path));
    job->size = static_cast<std::size_t>(size);
    return startRead(job);
  }
  fail(job, g_strcmp0(name, kReadFileFailed) == 0 ? text : "invalid host reply to fs.readFile");
}

struct Call {
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
};

void keepSettlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* call = static_cast<Call*>(data);
  call->resolve = JSC_VALUE(g_object_ref(resolve));
  call->reject = JSC_VALUE(g_object_ref(reject));
}

// What readFile knows of where it was installed.
struct Installed {
  guint64 pageId = 0;
  GWeakRef frame;
};

void forgetInstalled(gpointer data) {
  auto* installed = static_cast<Installed*>(data);
  g_weak_ref_clear(&installed->frame);
  delete installed;
}

// The page whose main frame, still on the app origin, holds the function; nothing otherwise.
WebKitWebPage* pageThatMayRead(Installed* installed) {
  g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&installed->frame));
  const bool allowed = mayRead(frame);
  return allowed && g_extension ? webkit_web_extension_get_page(g_extension, installed->pageId) : nullptr;
}

// readFile(path): runs on the main thread, in the page's context.
JSCValue* readFile(GPtrArray* args, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  Call call;
  JSCValue* promise = jsc_value_new_promise(context, keepSettlers, &call);
  auto* job = new ReadJob;
  job->context = JSC_CONTEXT(g_object_ref(context));
  job->resolve = call.resolve;
  job->reject = call.reject;

  auto* installed = static_cast<Installed*>(data);
  WebKitWebPage* page = pageThatMayRead(installed);
  if (!page) {
    fail(job, permissions::notAllowedText(wire::kReadFileCommand));
    return promise;
  }
  if (g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&installed->frame))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    job->global = JSGlobalContextRetain(webkit_frame_get_javascript_global_context(frame));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (args->len < 1 || jsc_value_is_undefined(JSC_VALUE(args->pdata[0]))) {
    fail(job, invalidPath(wire::kMissingKey));
    return promise;
  }
  auto* path = JSC_VALUE(args->pdata[0]);
  if (!jsc_value_is_string(path)) {
    fail(job, invalidPath(wire::kExpectedString));
    return promise;
  }
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(path);
  gsize length = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  job->path.assign(text ? text : "", text ? length : 0);
  if (job->path.find('\0') != std::string::npos) {
    fail(job, invalidPath(wire::kNulInPath));
    return promise;
  }
  g_autoptr(WebKitUserMessage) message = WEBKIT_USER_MESSAGE(
      g_object_ref_sink(webkit_user_message_new(kReadFileMessage, g_variant_new_string(job->path.c_str()))));
  webkit_web_page_send_message_to_view(page, message, nullptr, onHostReply, job);
  return promise;
}

// One invoke call: its promise's settlers until the host replies.
struct InvokeJob {
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  ~InvokeJob() {
    g_clear_object(&resolve);
    g_clear_object(&reject);
  }
};

void settleInvoke(InvokeJob* job, bool ok, const std::string& text) {
  g_autoptr(JSCValue) result =
      jsc_value_function_call(ok ? job->resolve : job->reject, G_TYPE_STRING, text.c_str(), G_TYPE_NONE);
  delete job;
}

void onInvokeReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<InvokeJob*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) return settleInvoke(job, false, error ? error->message : "no reply from the host");
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  bool valid = g_strcmp0(webkit_user_message_get_name(reply), kInvokeReply) == 0 && parameters &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING);
  std::string text = valid ? g_variant_get_string(parameters, nullptr) : "invalid host reply";
  settleInvoke(job, valid, text);
}

// invoke(request): runs on the main thread, in the page's context.
JSCValue* invoke(GPtrArray* args, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  Call call;
  JSCValue* promise = jsc_value_new_promise(context, keepSettlers, &call);
  auto* job = new InvokeJob{call.resolve, call.reject};
  WebKitWebPage* page = pageThatMayRead(static_cast<Installed*>(data));
  g_autofree char* request = args->len >= 1 ? jsc_value_to_json(JSC_VALUE(args->pdata[0]), 0) : nullptr;
  jsc_context_clear_exception(context);
  if (!page || !request) {
    settleInvoke(job, false, page ? wire::kNotJsonText : permissions::notAllowedText("invoke"));
    return promise;
  }
  g_autoptr(WebKitUserMessage) message =
      WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(kInvokeMessage, g_variant_new_string(request))));
  webkit_web_page_send_message_to_view(page, message, nullptr, onInvokeReply, job);
  return promise;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!mayRead(frame)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) host = jsc_value_new_object(context, nullptr, nullptr);
  for (auto [name, callback] : {std::pair{"readFile", G_CALLBACK(readFile)}, std::pair{"invoke", G_CALLBACK(invoke)}}) {
    auto* installed = new Installed;
    installed->pageId = webkit_web_page_get_id(page);
    g_weak_ref_init(&installed->frame, frame);
    g_autoptr(JSCValue) function =
        jsc_value_new_function_variadic(context, name, callback, installed, forgetInstalled, JSC_TYPE_VALUE);
    jsc_value_object_define_property_data(host, name, JSC_VALUE_PROPERTY_ENUMERABLE, function);
  }
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, "lumetraHost", JSC_VALUE_PROPERTY_CONFIGURABLE, host);
}

// Returning TRUE stops the load: it fails as a blocked one, with no request sent.
gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  return framework::isAllowedLoad(uri ? uri : "") ? FALSE : TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace
}  // namespace lumetra::platform::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace lumetra::platform::gtk;
  g_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
