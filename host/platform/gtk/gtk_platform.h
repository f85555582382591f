#pragma once
// The GTK implementation of the framework's Platform: main-thread dispatch,
// the native dialogs, the known folders and the data folder.

#include "host/framework/platform.h"

#include <gtk/gtk.h>

namespace lumetra::platform::gtk {

class GtkPlatform final : public framework::Platform {
 public:
  GtkPlatform() = default;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  // Dialogs are made transient for this window once it exists (main thread).
  void setParentWindow(GtkWindow* window) { m_parent = window; }

  void dispatch(std::function<void()> task) override;
  void openFileDialog(const framework::OpenDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done) override;
  void saveFileDialog(const framework::SaveDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) override;
  void messageBox(const framework::MessageOptions& options, std::function<void()> done) override;
  void confirmBox(const framework::MessageOptions& options, bool yesNo, std::function<void(bool)> done) override;
  std::optional<std::string> knownFolder(framework::BaseFolder folder) override;
  std::optional<std::string> appDataRoot() override;

 private:
  GtkWindow* m_parent = nullptr;
};

// Runs `task` on the main loop; the one place where work crosses to the main thread.
void dispatchToMainThread(std::function<void()> task);

// Runs `task` on a new detached worker thread. A dialog's answer goes there; the
// request it answers stays in flight while the task holds its responder.
void runOnWorker(std::function<void()> task);

}  // namespace lumetra::platform::gtk
