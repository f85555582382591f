/*
 * Implements the framework's Platform on GTK. Each dialog request is moved to the main thread
 * through dispatchToMainThread, shown as a modal native chooser or message dialog, and its answer
 * is passed through runOnWorker to a new worker thread, so a caller's callback never runs on the
 * main thread. Heap records (ChooserRun, MessageRun) carry each callback from the show call to the
 * dialog's response handler, which deletes them. knownFolder runs its lookup on the main thread,
 * waiting for it when called from another thread.
 */
#include "host/platform/gtk/gtk_platform.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace lumetra::platform::gtk {
namespace {

// Returning G_SOURCE_REMOVE makes each dispatched task run once; the source's destroy notify then
// frees it.
gboolean runDispatched(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteDispatched(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void addFilters(GtkFileChooser* chooser, const std::vector<framework::FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
      // Each extension becomes a glob pattern, so "epub" matches "*.epub".
      gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);  // takes ownership
  }
}

// Owns a native chooser until it answers, then hands the result to a worker.
struct ChooserRun {
  GtkFileChooserNative* chooser;
  std::function<void(GtkFileChooserNative*, gint)> onResponse;
};

void onChooserResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserRun> run(static_cast<ChooserRun*>(data));
  // Takes over the reference from gtk_file_chooser_native_new and releases it at scope exit, after
  // onResponse has read the chosen files.
  g_autoptr(GtkFileChooserNative) chooser = run->chooser;
  run->onResponse(GTK_FILE_CHOOSER_NATIVE(dialog), response);
}

void showChooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                 const std::vector<framework::FileFilter>& filters, const std::optional<std::string>& defaultPath,
                 bool multiple, std::function<void(GtkFileChooserNative*, gint)> onResponse) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  gtk_file_chooser_set_local_only(fc, TRUE);
  addFilters(fc, filters);
  if (defaultPath) {
    // A save dialog preselects the given file; open and folder dialogs only start in the given
    // folder.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_filename(fc, defaultPath->c_str());
    } else {
      gtk_file_chooser_set_current_folder(fc, defaultPath->c_str());
    }
  }
  auto* run = new ChooserRun{chooser, std::move(onResponse)};
  g_signal_connect(chooser, "response", G_CALLBACK(onChooserResponse), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct MessageRun {
  std::function<void(gint)> onResponse;
};

void onMessageResponse(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageRun> run(static_cast<MessageRun*>(data));
  // The dialog is gone before the callback runs; only the response code reaches it.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  run->onResponse(response);
}

GtkMessageType messageType(framework::MessageKind kind) {
  switch (kind) {
    case framework::MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case framework::MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case framework::MessageKind::Info:
      break;
  }
  // Info and any value the switch does not list both map to an information dialog.
  return GTK_MESSAGE_INFO;
}

void showMessage(GtkWindow* parent, const framework::MessageOptions& options, GtkButtonsType buttons,
                 GtkMessageType type, std::function<void(gint)> onResponse) {
  // The message goes in through "%s", so a "%" in it is shown as text rather than read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", options.message.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  auto* run = new MessageRun{std::move(onResponse)};
  g_signal_connect(dialog, "response", G_CALLBACK(onMessageResponse), run);
  gtk_widget_show(dialog);
}

}  // namespace

void dispatchToMainThread(std::function<void()> task) {
  // G_PRIORITY_DEFAULT puts dispatched tasks ahead of ordinary idle work; the heap copy is deleted
  // by deleteDispatched once the source is removed.
  g_idle_add_full(G_PRIORITY_DEFAULT, runDispatched, new std::function<void()>(std::move(task)), deleteDispatched);
}

void runOnWorker(std::function<void()> task) {
  std::thread([task = std::move(task)]() mutable {
    task();
    task = nullptr;  // with it the responder, and so the request's work
  }).detach();
}

void GtkPlatform::dispatch(std::function<void()> task) { dispatchToMainThread(std::move(task)); }

void GtkPlatform::openFileDialog(const framework::OpenDialogOptions& options,
                                 std::function<void(std::vector<std::string>)> done) {
  // The options are copied into the task because the caller's reference may be gone before the
  // main loop runs it; `this` is captured, so the platform must outlive any pending dialog.
  dispatchToMainThread([this, options, done = std::move(done)]() mutable {
    auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = options.title.empty() ? "Open Book" : options.title;
    showChooser(m_parent, action, title, options.filters, options.defaultPath, options.multiple,
                [done = std::move(done)](GtkFileChooserNative* chooser, gint response) mutable {
                  std::vector<std::string> paths;
                  // Any response other than accept, including a closed dialog, hands `done` an
                  // empty list.
                  if (response == GTK_RESPONSE_ACCEPT) {
                    g_autoptr(GSList) files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
                    for (GSList* it = files; it; it = it->next) {
                      g_autofree char* name = static_cast<char*>(it->data);
                      paths.emplace_back(name);
                    }
                  }
                  runOnWorker([done = std::move(done), paths = std::move(paths)]() mutable { done(std::move(paths)); });
                });
  });
}

void GtkPlatform::saveFileDialog(const framework::SaveDialogOptions& options,
                                 std::function<void(std::optional<std::string>)> done) {
  dispatchToMainThread([this, options, done = std::move(done)]() mutable {
    std::string title = options.title.empty() ? "Save File" : options.title;
    showChooser(m_parent, GTK_FILE_CHOOSER_ACTION_SAVE, title, options.filters, options.defaultPath, false,
                [done = std::move(done)](GtkFileChooserNative* chooser, gint response) mutable {
                  std::optional<std::string> path;
                  // Cancelling, or an accept with no filename, gives `done` an empty optional.
                  if (response == GTK_RESPONSE_ACCEPT) {
                    if (g_autofree char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
                      path = name;
                    }
                  }
                  runOnWorker([done = std::move(done), path = std::move(path)]() mutable { done(std::move(path)); });
                });
  });
}

void GtkPlatform::messageBox(const framework::MessageOptions& options, std::function<void()> done) {
  dispatchToMainThread([this, options, done = std::move(done)]() mutable {
    showMessage(m_parent, options, GTK_BUTTONS_OK, messageType(options.kind),
                [done = std::move(done)](gint) mutable { runOnWorker(std::move(done)); });
  });
}

void GtkPlatform::confirmBox(const framework::MessageOptions& options, bool yesNo, std::function<void(bool)> done) {
  dispatchToMainThread([this, options, yesNo, done = std::move(done)]() mutable {
    showMessage(m_parent, options, yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK_CANCEL, GTK_MESSAGE_QUESTION,
                [done = std::move(done)](gint response) mutable {
                  // Only OK or Yes count as consent; Cancel, No and closing the dialog all give
                  // false.
                  bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
                  runOnWorker([done = std::move(done), yes]() mutable { done(yes); });
                });
  });
}

std::optional<std::string> GtkPlatform::knownFolder(framework::BaseFolder folder) {
  using framework::BaseFolder;
  if (folder == BaseFolder::Home) {
    const char* home = g_get_home_dir();
    // An unset or empty home folder gives no answer rather than an empty path.
    if (!home || !*home) return std::nullopt;
    return std::string(home);
  }
  GUserDirectory dir;
  switch (folder) {
    case BaseFolder::Audio:
      dir = G_USER_DIRECTORY_MUSIC;
      break;
    case BaseFolder::Document:
      dir = G_USER_DIRECTORY_DOCUMENTS;
      break;
    case BaseFolder::Download:
      dir = G_USER_DIRECTORY_DOWNLOAD;
      break;
    case BaseFolder::Picture:
      dir = G_USER_DIRECTORY_PICTURES;
      break;
    case BaseFolder::Video:
      dir = G_USER_DIRECTORY_VIDEOS;
      break;
    case BaseFolder::Desktop:
      dir = G_USER_DIRECTORY_DESKTOP;
      break;
    default:
      // Folders without a GLib user directory have no answer.
      return std::nullopt;
  }
  // Looked up afresh: the user may have moved the folder since the last read.
  // GLib's cache is process-wide and not thread-safe, so reload it on the main thread.
  std::optional<std::string> result;
  std::mutex lock;
  std::condition_variable ready;
  bool done = false;
  // Captures the locals by reference; this holds because the caller waits for `done` before
  // returning, and the lock guards `result` and `done` against the waiting thread.
  auto lookup = [&] {
    g_reload_user_special_dirs_cache();
    const char* path = g_get_user_special_dir(dir);
    std::lock_guard guard(lock);
    if (path && *path) result = std::string(path);
    done = true;
    ready.notify_one();
  };
  // A request that reads folders is in flight, so the end of the run keeps the main context turning for it.
  if (g_main_context_is_owner(g_main_context_default())) {
    // On the main thread the lookup runs inline: dispatching and then waiting would block the very
    // loop that must run it.
    lookup();
  } else {
    dispatchToMainThread(lookup);
    std::unique_lock wait(lock);
    ready.wait(wait, [&] { return done; });
  }
  return result;
}

std::optional<std::string> GtkPlatform::appDataRoot() {
  // GLib's XDG data folder; unset or empty gives no answer.
  const char* dir = g_get_user_data_dir();
  if (!dir || !*dir) return std::nullopt;
  return std::string(dir);
}

}  // namespace lumetra::platform::gtk
