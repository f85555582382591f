// The request bridge over arbitrary request texts: the real store, dialog and
// fs services behind Application::handleRequest, over a platform whose
// dialogs answer at once and whose folders live in a temporary folder.
// Every request must be answered exactly once, with a JSON text that parses,
// bytes, or a non-empty error text.
//
// An input is the JSON text of an invoke request.

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "host/framework/application.h"
#include "host/permissions/permission_set.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/fs/fs_service.h"
#include "host/services/store/store_service.h"

namespace {

using namespace lumetra;
namespace fsys = std::filesystem;

class FuzzPlatform : public framework::Platform {
 public:
  explicit FuzzPlatform(fsys::path root) : m_root(std::move(root)) {}

  void dispatch(std::function<void()> task) override { task(); }

  void openFileDialog(const framework::OpenDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done) override {
    if (options.directory) return done({(m_root / "home").string()});
    done({(m_root / "home" / "book.epub").string()});
  }
  void saveFileDialog(const framework::SaveDialogOptions&,
                      std::function<void(std::optional<std::string>)> done) override {
    done((m_root / "home" / "saved.epub").string());
  }
  void messageBox(const framework::MessageOptions&, std::function<void()> done) override { done(); }
  void confirmBox(const framework::MessageOptions& options, bool, std::function<void(bool)> done) override {
    done(options.message.size() % 2 == 0);
  }

  std::optional<std::string> knownFolder(framework::BaseFolder folder) override {
    if (folder == framework::BaseFolder::Home) return (m_root / "home").string();
    if (folder == framework::BaseFolder::Document) return (m_root / "home" / "Documents").string();
    return std::nullopt;
  }
  std::optional<std::string> appDataRoot() override { return (m_root / "data").string(); }

 private:
  fsys::path m_root;
};

struct Fixture {
  fsys::path root;
  std::unique_ptr<FuzzPlatform> platform;
  std::unique_ptr<framework::Application> app;
};

Fixture* makeFixture() {
  // scripts/fuzz-host names a folder it removes afterwards; a crash skips atexit.
  const char* base = std::getenv("LUMETRA_FUZZ_TMP");
  if (base == nullptr) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/lumetra-fuzz-request-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  auto* fixture = new Fixture{fsys::path(pattern), nullptr, nullptr};
  fsys::create_directories(fixture->root / "home" / "Documents");
  std::ofstream(fixture->root / "home" / "book.epub", std::ios::binary) << "PK\x03\x04 a small book";
  std::ofstream(fixture->root / "home" / "Documents" / "notes.txt", std::ios::binary) << "notes";
  fixture->platform = std::make_unique<FuzzPlatform>(fixture->root);

  framework::ApplicationBuilder builder;
  builder.registerService(services::store::makeStoreService());
  builder.registerService(services::dialog::makeDialogService());
  builder.registerService(services::fs::makeFsService());
  auto built = std::move(builder).build(
      framework::ApplicationSettings{permissions::compiledPermissionSet(), "com.lumetra.ebook.reader"},
      *fixture->platform);
  if (!built) {
    std::fprintf(stderr, "cannot build the application: %s\n", built.error().c_str());
    std::abort();
  }
  fixture->app = std::move(*built);
  return fixture;
}

// Built once and kept: its worker threads outlive every input.
Fixture* fixture() {
  static Fixture* instance = [] {
    Fixture* made = makeFixture();
    std::atexit([] {
      std::error_code error;
      fsys::remove_all(fixture()->root, error);
    });
    return made;
  }();
  return instance;
}

// Counts the answers of one request; a second answer, at any time, aborts.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  bool valid = true;
};

bool validResponse(const framework::Response& response) {
  if (auto* text = std::get_if<std::string>(&response.value)) {
    return !nlohmann::json::parse(*text, nullptr, false).is_discarded();
  }
  if (auto* error = std::get_if<framework::Error>(&response.value)) return !error->text.empty();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture* f = fixture();
  std::string request(reinterpret_cast<const char*>(data), size);
  // Mostly the page itself; every fourth length a caller that must be refused.
  framework::Caller caller =
      size % 4 == 3 ? framework::Caller{"other", "app://localhost"} : framework::Caller{"main", "app://localhost"};

  auto answers = std::make_shared<Answers>();
  f->app->handleRequest(request, caller, [answers](framework::Response response) {
    std::lock_guard lock(answers->mutex);
    if (++answers->count > 1) {
      std::fprintf(stderr, "a request was answered twice\n");
      std::abort();
    }
    answers->valid = validResponse(response);
    answers->changed.notify_all();
  });

  std::unique_lock lock(answers->mutex);
  if (!answers->changed.wait_for(lock, std::chrono::seconds(20), [&] { return answers->count > 0; })) {
    std::fprintf(stderr, "no answer within 20 s\n");
    std::abort();
  }
  if (!answers->valid) {
    std::fprintf(stderr, "an answer is neither JSON, bytes nor an error text\n");
    std::abort();
  }
  return 0;
}
