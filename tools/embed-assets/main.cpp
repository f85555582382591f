// embed-assets: compiles a page build folder into the asset table's source.
//
//   embed-assets --dist DIR --out FILE.cpp --function NAME
//                [--icon KEY --icon-function NAME]

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/embed-assets/generator.h"

namespace {

constexpr const char* kUsage =
    "usage: embed-assets --dist DIR --out FILE --function NAME [--icon KEY --icon-function NAME]\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "embed-assets: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  lumetra::embed::GeneratorOptions options;
  std::filesystem::path out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return fail(std::string("missing value for ") + argv[i] + "\n" + kUsage);
    std::string value = argv[++i];
    if (arg == "--dist") {
      options.dist = value;
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--function") {
      options.function = value;
    } else if (arg == "--icon") {
      options.iconKey = value;
    } else if (arg == "--icon-function") {
      options.iconFunction = value;
    } else {
      return fail("unknown option " + std::string(arg) + "\n" + kUsage);
    }
  }
  if (options.dist.empty() || out.empty() || options.function.empty()) return fail(kUsage);

  try {
    std::string source = lumetra::embed::generateSource(options);
    // Written beside the target and renamed, so a failed run leaves no half file.
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
    std::filesystem::path temporary = out;
    temporary += ".tmp";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file << source;
      file.close();
      if (!file) return fail("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, out);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
