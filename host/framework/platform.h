#pragma once
// What the platform layer (host/platform/gtk) offers the platform-neutral
// framework and services. Everything here may be called from any thread
// unless a comment says otherwise.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::framework {

// The seven base folders of the file-read scope, numbered as the page's bindings number them.
enum class BaseFolder : int {
  Audio = 1,
  Document = 6,
  Download = 7,
  Picture = 8,
  Video = 10,
  Desktop = 18,
  Home = 21,
};

struct FileFilter {
  std::string name;                     // "Books"
  std::vector<std::string> extensions;  // "epub", "mobi", "pdf"
};

struct OpenDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> defaultPath;
};

struct SaveDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> defaultPath;
};

enum class MessageKind { Info, Warning, Error };

struct MessageOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  std::string okLabel;      // empty: the platform's own
  std::string cancelLabel;  // empty: the platform's own (confirm/ask only)
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Runs `task` on the main thread (the thread of the event loop).
  virtual void dispatch(std::function<void()> task) = 0;

  // Dialogs. Each may be called from any thread; the callback runs on a
  // worker thread, never on the main thread, so a service may block in it.
  // Open dialog: the chosen paths, empty when cancelled.
  virtual void openFileDialog(const OpenDialogOptions& options, std::function<void(std::vector<std::string>)> done) = 0;
  virtual void saveFileDialog(const SaveDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done) = 0;
  // Message box: `done` runs once it is closed. Confirmation/question: `done`
  // gets true for OK/Yes.
  virtual void messageBox(const MessageOptions& options, std::function<void()> done) = 0;
  virtual void confirmBox(const MessageOptions& options, bool yesNo, std::function<void(bool)> done) = 0;

  // The current location of a base folder, looked up afresh on every call;
  // nothing when it cannot be determined.
  virtual std::optional<std::string> knownFolder(BaseFolder folder) = 0;

  // The per-user application data folder (XDG data home), without the identifier.
  virtual std::optional<std::string> appDataRoot() = 0;
};

}  // namespace lumetra::framework
