// The store file reader over arbitrary file contents: always an object (empty
// when the file is damaged), and what it read survives a write and a second
// read unchanged.

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/services/store/store_file.h"

namespace {

namespace fsys = std::filesystem;
using lumetra::services::store::readStoreFile;
using lumetra::services::store::writeStoreFile;

const fsys::path& folder() {
  static const fsys::path* path = [] {
    // scripts/fuzz-host names a folder it removes afterwards; a crash skips atexit.
    const char* base = std::getenv("LUMETRA_FUZZ_TMP");
    if (base == nullptr) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/lumetra-fuzz-store-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code error;
      fsys::remove_all(folder(), error);
    });
    return new fsys::path(pattern);
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fsys::path given = folder() / "app-store.json";
  {
    std::ofstream out(given, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  lumetra::services::store::StoreFileRead file = readStoreFile(given);
  const nlohmann::json& read = file.data;
  if (!read.is_object() || (file.fault && !read.empty())) {
    std::fprintf(stderr, "the store file reader gave a non-object, or data with a fault\n");
    std::abort();
  }

  fsys::path saved = folder() / "saved" / "app-store.json";
  if (std::optional<lumetra::framework::Error> error = writeStoreFile(saved, read)) {
    std::fprintf(stderr, "cannot write the store file: %s\n", error->text.c_str());
    std::abort();
  }
  lumetra::services::store::StoreFileRead again = readStoreFile(saved);
  if (again.fault || again.data != read) {
    std::fprintf(stderr, "a written store file reads back different\n");
    std::abort();
  }
  return 0;
}
