// icon-sizes: the window icon at the icon theme's smaller sizes.
//
//   icon-sizes ICON.png OUT-FOLDER SIZE...   writes OUT-FOLDER/SIZExSIZE.png

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/embed-assets/png_rgba.h"
#include "tools/icon-sizes/scale.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "icon-sizes: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: icon-sizes ICON.png OUT-FOLDER SIZE...");
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[1]);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::uint8_t> pixels = lumetra::embed::decodeIconRgba(png);
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    for (int i = 3; i < argc; ++i) {
      // std::stoi throws on text that is not a number, which the catch reports; scaleDown then
      // rejects any size that does not divide 256, such as 48.
      const int size = std::stoi(argv[i]);
      const std::vector<std::uint8_t> scaled = lumetra::icons::scaleDown(pixels, lumetra::embed::kIconSize, size);
      const std::vector<std::uint8_t> file = lumetra::embed::encodeRgbaPng(scaled, size);
      // For example, size 32 is written as OUT-FOLDER/32x32.png.
      const std::filesystem::path out = folder / (std::to_string(size) + "x" + std::to_string(size) + ".png");
      std::ofstream stream(out, std::ios::binary | std::ios::trunc);
      stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
      stream.close();
      // Checking after close also catches failures while flushing; files written for earlier sizes
      // are left in place when a later one fails.
      if (!stream) return fail("cannot write " + out.string());
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
