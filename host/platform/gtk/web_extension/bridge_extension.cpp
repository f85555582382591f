// Runs in the web process. Gives the app origin's main frame, and no other
// frame, the page's two ways to the host:
//   window.lumetraHost.invoke({cmd, args}) → Promise<string>, the reply's JSON;
//   window.lumetraHost.readFile(path) → Promise<Uint8Array>: the host checks
//   the request and opens the file; this side reads the descriptor it gets
//   back into a typed array on a worker thread and resolves on the main thread.
// Only this side sees which frame calls, so it keeps both from every frame but
// the app's main one; the host decides everything else.

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  std::string path;

  // Filled on the main thread, then by the worker.
  int fd = -1;
  JSCValue* array = nullptr;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;          // from fstat
  std::size_t filled = 0;        // read into `data`
  std::uint8_t* more = nullptr;  // past `size`, when the file grew: reserved up to the limit
  std::size_t moreFilled = 0;
  std::string error;

  ~ReadJob() {
    if (fd >= 0) ::close(fd);
    if (more) munmap(more, spareCapacity());
    g_clear_object(&array);
    g_clear_object(&resolve);
    g_clear_object(&reject);
    g_clear_object(&context);
  }

  // Room for the bytes past `size`: up to one byte past the limit, which shows the file is too large.
  std::size_t spareCapacity() const { return services::fs::kMaxWholeFileRead + 1 - size; }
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

// The file grew past the size it had: the rest goes to address space reserved up
// to the limit, whose pages are only backed as they fill, so the read holds at
// most the limit and one byte before a file too large is refused.
void readGrowth(ReadJob* job, const std::uint8_t* first, std::size_t length) {
  struct stat info {};
  if (::fstat(job->fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > services::fs::kMaxWholeFileRead) {
    job->error = services::fs::tooLargeText(job->path);
    return;
  }
  void* spare =
      mmap(nullptr, job->spareCapacity(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (spare == MAP_FAILED) {
    job->error = readFailure(job->path, ENOMEM);
    return;
  }
  job->more = static_cast<std::uint8_t*>(spare);
  job->moreFilled = std::min(length, job->spareCapacity());
  std::memcpy(job->more, first, job->moreFilled);
  if (!readInto(job, job->more, job->spareCapacity(), job->moreFilled)) return;
  if (job->size + job->moreFilled > services::fs::kMaxWholeFileRead) job->error = services::fs::tooLargeText(job->path);
}

// Worker thread: only plain memory and the descriptor, no JavaScriptCore calls.
void readOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ReadJob*>(data);
  if (readInto(job, job->data, job->size, job->filled) && job->filled == job->size) {
    std::uint8_t chunk[65536];
    std::size_t past = 0;
    if (readInto(job, chunk, sizeof chunk, past) && past > 0) readGrowth(job, chunk, past);
  }
  ::close(job->fd);
  job->fd = -1;
  g_task_return_boolean(task, TRUE);
}

// Copies `size` bytes and gives the source's pages back to the system a chunk at a
// time behind the copy, so that source and copy never both hold the whole file.
void moveBytes(std::uint8_t* to, std::uint8_t* from, std::size_t size) {
  constexpr std::size_t kChunk = 8 << 20;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t done = 0; done < size;) {
    const std::size_t step = std::min(kChunk, size - done);
    std::memcpy(to + done, from + done, step);
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from + done) + page - 1) & ~(page - 1);
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from + done + step) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    done += step;
  }
}

// Main thread: the read ended.
void onRead(GObject*, GAsyncResult*, gpointer data) {
  auto* job = static_cast<ReadJob*>(data);
  if (!job->error.empty()) return fail(job, job->error);
  if (job->filled == job->size && !job->more) return settle(job, job->array);
  // The file changed size while it was read: the bytes that were there, exactly. The
  // first array is this job's alone, so its pages may go as they are copied.
  std::size_t total = job->filled + job->moreFilled;
  std::uint8_t* bytes = nullptr;
  g_autoptr(JSCValue) exact = newByteArray(job->context, total, &bytes);
  if (!exact) return fail(job, readFailure(job->path, ENOMEM));
  moveBytes(bytes, job->data, job->filled);
  if (job->more) moveBytes(bytes + job->filled, job->more, job->moreFilled);
  settle(job, exact);
}

void startRead(ReadJob* job) {
  struct stat info {};
  if (::fstat(job->fd, &info) != 0) return fail(job, readFailure(job->path, errno));
  // It may have grown since the host looked at it.
  if (static_cast<std::uint64_t>(info.st_size) > services::fs::kMaxWholeFileRead) {
    return fail(job, services::fs::tooLargeText(job->path));
  }
  job->size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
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
  if (g_strcmp0(name, kReadFileOpened) == 0 && fds && g_unix_fd_list_get_length(fds) == 1) {
    job->path = text;
    job->fd = g_unix_fd_list_get(fds, 0, &error);  // our own duplicate
    if (job->fd < 0) return fail(job, readFailure(job->path, error ? error->code : EBADF));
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

  WebKitWebPage* page = pageThatMayRead(static_cast<Installed*>(data));
  if (!page) {
    fail(job, permissions::notAllowedText(wire::kReadFileCommand));
    return promise;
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

}  // namespace
}  // namespace lumetra::platform::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace lumetra::platform::gtk;
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
