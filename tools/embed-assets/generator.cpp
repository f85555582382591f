#include "tools/embed-assets/generator.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "host/assets/asset_index.h"
#include "host/assets/asset_table.h"
#include "tools/embed-assets/png_rgba.h"
#include "tools/embed-assets/sha256.h"

namespace lumetra::embed {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool nameOrder(const fs::path& a, const fs::path& b) {
  std::string x = a.filename().string(), y = b.filename().string();
  std::string lx = lower(x), ly = lower(y);
  return lx != ly ? lx < ly : x < y;
}

void collectFolder(const fs::path& folder, const std::string& keyPrefix, std::vector<PlainAsset>& out) {
  std::vector<fs::path> files, folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) {
      folders.push_back(entry.path());
    } else if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end(), nameOrder);
  std::sort(folders.begin(), folders.end(), nameOrder);
  for (const fs::path& file : files) {
    out.push_back({keyPrefix + "/" + file.filename().string(), readFile(file)});
  }
  for (const fs::path& sub : folders) {
    collectFolder(sub, keyPrefix + "/" + sub.filename().string(), out);
  }
}

// A C++ string literal of arbitrary bytes.
std::string cppLiteral(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void writeByteArray(std::ostringstream& out, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  out << "alignas(16) constexpr std::uint8_t " << name << "[" << std::max<std::size_t>(bytes.size(), 1) << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out << "\n";
    out << static_cast<unsigned>(bytes[i]) << ",";
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

template <typename T>
void writeNumberArray(std::ostringstream& out, const std::string& name, const std::vector<T>& values) {
  out << "constexpr std::uint32_t " << name << "[] = {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i % 8 == 0) out << "\n";
    out << values[i] << "u,";
  }
  out << "\n};\n";
}

bool isScript(const std::string& key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

bool isIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

std::vector<PlainAsset> collectAssets(const fs::path& dist) {
  if (!fs::is_regular_file(dist / "index.html")) {
    throw std::runtime_error((dist / "index.html").string() + " is missing: build the page first (npm run build)");
  }
  std::vector<PlainAsset> assets;
  collectFolder(dist, "", assets);
  return assets;
}

std::vector<std::uint8_t> compressAsset(const std::vector<std::uint8_t>& plain) {
  std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(plain.size()), 16);
  std::vector<std::uint8_t> stored(size);
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                             stored.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  stored.resize(size);
  if (assets::decodeBrotli(stored) != plain) {
    throw std::runtime_error("Brotli compression did not round-trip");
  }
  return stored;
}

std::string generateSource(const GeneratorOptions& options) {
  if (!isIdentifier(options.function) || (options.iconKey && !isIdentifier(options.iconFunction))) {
    throw std::runtime_error("function names must be C++ identifiers");
  }
  std::vector<PlainAsset> assets = collectAssets(options.dist);

  std::vector<std::future<std::vector<std::uint8_t>>> jobs;
  for (const PlainAsset& asset : assets) {
    jobs.push_back(std::async(std::launch::async, [&asset] { return compressAsset(asset.bytes); }));
  }
  std::vector<std::vector<std::uint8_t>> stored;
  for (auto& job : jobs) stored.push_back(job.get());

  std::vector<std::string_view> keys;
  for (const PlainAsset& asset : assets) keys.push_back(asset.key);
  assets::AssetIndexData index = assets::buildAssetIndex(keys);

  std::ostringstream out;
  out << "// Generated by embed-assets from " << options.dist.string() << ". Do not edit.\n"
      << "#include <cstdint>\n#include <span>\n\n"
      << "#include \"host/assets/asset_table.h\"\n\n"
      << "namespace lumetra::assets {\n\nnamespace {\n\n"
      << "using namespace std::string_view_literals;\n\n";

  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "// " << cppLiteral(assets[i].key) << ": " << assets[i].bytes.size() << " bytes, stored " << stored[i].size()
        << "\n";
    writeByteArray(out, "kStored" + std::to_string(i), stored[i]);
  }
  out << "\nconstexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {" << cppLiteral(assets[i].key) << "sv, std::span<const std::uint8_t>(kStored" << i << ", "
        << stored[i].size() << ")},\n";
  }
  out << "};\n\n";

  std::vector<std::string> scriptHashes;
  for (const PlainAsset& asset : assets) {
    if (isScript(asset.key)) scriptHashes.push_back(cspHashSource(asset.bytes));
  }
  if (!scriptHashes.empty()) {
    out << "constexpr CspHashEntry kGlobalCspHashes[] = {\n";
    for (const std::string& hash : scriptHashes) {
      out << "    {CspHashKind::Script, " << cppLiteral(hash) << "sv},\n";
    }
    out << "};\n\n";
  }
  writeNumberArray(out, "kBucketSeeds", index.bucketSeeds);
  writeNumberArray(out, "kSlots", index.slots);

  std::optional<std::vector<std::uint8_t>> icon;
  if (options.iconKey) {
    auto found =
        std::find_if(assets.begin(), assets.end(), [&](const PlainAsset& a) { return a.key == *options.iconKey; });
    if (found == assets.end()) {
      throw std::runtime_error("the icon " + *options.iconKey + " is not in " + options.dist.string());
    }
    icon = decodeIconRgba(found->bytes);
    out << "\n// " << *options.iconKey << " decoded: " << kIconSize << "x" << kIconSize << " RGBA\n";
    writeByteArray(out, "kIconRgba", *icon);
  }

  out << "\n}  // namespace\n\n"
      << "EmbeddedAssetTable " << options.function << "() {\n"
      << "  return {kEntries, " << (scriptHashes.empty() ? "{}" : "kGlobalCspHashes")
      << ", {}, {kBucketSeeds, kSlots}};\n}\n";
  if (icon) {
    out << "\nstd::span<const std::uint8_t> " << options.iconFunction << "() {\n"
        << "  return kIconRgba;\n}\n";
  }
  out << "\n}  // namespace lumetra::assets\n";
  return out.str();
}

}  // namespace lumetra::embed
