/*
 * Each test gets a fresh temporary root and a fake platform whose data root is root/data. The
 * application is built from the store, dialog and fs services. call() sends a JSON request as the
 * main window and blocks on the reply; value() unwraps it. build() can run again mid-test,
 * rebuilding the application over the same folder the way a new run would. TearDown drops the
 * application before deleting the folder.
 */
#pragma once
// The three real services in one application over a fake platform and a
// temporary folder.

#include "host/framework/application.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/fs/fs_service.h"
#include "host/services/store/store_service.h"
#include "tests/host/framework/fake_platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumetra::testing {

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Creates the parent folders first, so tests can write into folders that do not yet exist. Binary
// mode keeps the text byte for byte.
inline void writeText(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-services-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern then names the new
    // folder. canonical removes any symlink from root, so paths compared after links are resolved
    // match.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = std::filesystem::canonical(pattern);
    platform.dataRoot = (root / "data").string();
    build(std::make_unique<services::store::StoreService>(autoSaveDelay()));
  }

  // The application goes first, so its services stop before their files vanish. owner_all is
  // restored on root so remove_all can enter it even if a test changed its mode. Errors from both
  // calls are ignored.
  void TearDown() override {
    app.reset();
    std::error_code error;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(root, error);
  }

  // A fixture overrides this to stretch the automatic save; SetUp passes it to the store service
  // it builds.
  virtual std::chrono::milliseconds autoSaveDelay() const { return services::store::kAutoSaveDelay; }

  // Resetting app first closes the old application, so the new one starts from the files on disk.
  // files is looked up again because the old pointer belonged to the destroyed application.
  void build(std::unique_ptr<services::store::StoreService> storeService) {
    app.reset();
    framework::ApplicationBuilder builder;
    builder.registerService(std::move(storeService));
    builder.registerService(services::dialog::makeDialogService());
    builder.registerService(services::fs::makeFsService());
    auto built = std::move(builder).build(
        framework::ApplicationSettings{permissions::compiledPermissionSet(), "com.lumetra.ebook.reader"}, platform);
    ASSERT_TRUE(built.ok()) << built.error();
    app = std::move(*built);
    files = app->services().find<services::fs::FsService>();
  }

  framework::Response call(const std::string& cmd, const nlohmann::json& args) {
    ResponseProbe responses;
    app->handleRequest(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump(), {"main", "app://localhost"},
                       responses.responder());
    return responses.wait();
  }

  // The reply's value; fails the test on an error reply.
  nlohmann::json value(const std::string& cmd, const nlohmann::json& args) {
    framework::Response response = call(cmd, args);
    EXPECT_TRUE(std::holds_alternative<std::string>(response.value)) << cmd << ": " << jsonOf(response);
    if (!std::holds_alternative<std::string>(response.value)) return nlohmann::json("<failed>");
    return nlohmann::json::parse(std::get<std::string>(response.value));
  }

  // Stores live under the data root, in a folder named by the identifier passed to build().
  std::filesystem::path storeFile(const std::string& name = "app-store.json") const {
    return root / "data" / "com.lumetra.ebook.reader" / name;
  }

  std::filesystem::path root;
  FakePlatform platform;
  std::unique_ptr<framework::Application> app;
  services::fs::FsService* files = nullptr;
};

}  // namespace lumetra::testing
