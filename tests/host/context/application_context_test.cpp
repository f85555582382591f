/*
 * Tests createApplicationContext, which builds the application's configuration, asset access and
 * window icon from an embedded asset table. It checks that the context points at the table's and
 * icon's own storage instead of copying them, that the icon pixels equal libpng's decoding of the
 * embedded icon file, and that the window and security settings hold fixed values. It also tests
 * the package information and the semantic version parser against version macros supplied by the
 * build.
 */
#include "host/context/application_context.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>

#include "host/assets/embedded.h"

namespace lumetra::context {
namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
  // Binary mode keeps every byte unchanged; a file that cannot be opened yields an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libpng's own reading of a PNG file's bytes as 8-bit RGBA.
std::vector<std::uint8_t> decodeWithLibpng(const std::vector<std::uint8_t>& file) {
  // begin_read only reads the header; setting format to PNG_FORMAT_RGBA before finish_read makes
  // libpng convert whatever the file holds to 8-bit RGBA, so PNG_IMAGE_SIZE gives 256 × 256 × 4
  // bytes.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.height, 256u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  return pixels;
}

TEST(ApplicationContext, BorrowsTheTableAndTheIcon) {
  assets::EmbeddedAssetTable table = assets::embeddedAssetTable();
  ApplicationContext context = createApplicationContext(table);
  // Equal data pointers show the context refers to the caller's entries rather than holding a
  // copy.
  EXPECT_EQ(context.assets.table().entries.data(), table.entries.data());
  EXPECT_EQ(context.assets.entries().size(), table.entries.size());
  EXPECT_EQ(context.icon.rgba.data(), assets::embeddedIconRgba().data());
  EXPECT_EQ(context.icon.width, 256);
  EXPECT_EQ(context.icon.height, 256);
  // 262144 = 256 × 256 × 4 bytes, one RGBA quadruple per pixel.
  EXPECT_EQ(context.icon.rgba.size(), 262144u);
  EXPECT_TRUE(context.assets.get("/index.html"));
  EXPECT_EQ(context.assets.serve("app://localhost/").status, 200);
}

TEST(WindowIcon, EqualsTheIconAssetDecoded) {
  ApplicationContext context = createApplicationContext(assets::embeddedAssetTable());
  std::optional<std::vector<std::uint8_t>> asset = context.assets.get("/icon.png");
  ASSERT_TRUE(asset);
  // The served asset must equal the icon.png file in the build's dist folder byte for byte.
  EXPECT_EQ(*asset, readFile(LUMETRA_DIST_DIR "/icon.png"));

  std::vector<std::uint8_t> decoded = decodeWithLibpng(*asset);
  std::vector<std::uint8_t> icon(context.icon.rgba.begin(), context.icon.rgba.end());
  ASSERT_EQ(icon.size(), decoded.size());
  EXPECT_TRUE(icon == decoded) << "the window icon differs from /icon.png decoded";
  // Not a blank picture: some pixels are transparent and some opaque.
  std::size_t opaque = 0, clear = 0;
  // Starting at index 3 and stepping by 4 visits the alpha byte of each pixel.
  for (std::size_t i = 3; i < icon.size(); i += 4) {
    opaque += icon[i] == 255;
    clear += icon[i] == 0;
  }
  // Out of 65536 pixels, over 1000 each must be fully opaque and fully clear.
  EXPECT_GT(opaque, 1000u);
  EXPECT_GT(clear, 1000u);
}

TEST(ApplicationConfig, HoldsTheIdentityAndTheOneWindow) {
  ApplicationConfig config = createApplicationContext(assets::embeddedAssetTable()).config;
  EXPECT_EQ(config.productName, "Lumetra E-Book Reader");
  EXPECT_EQ(config.version, LUMETRA_VERSION);
  EXPECT_EQ(config.identifier, "com.lumetra.ebook.reader");
  // These fields are optional or boolean-like, and false means unset.
  EXPECT_FALSE(config.mainBinaryName);

  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Lumetra E-Book Reader");
  EXPECT_EQ(w.width, 600);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.minWidth, 600);
  EXPECT_EQ(w.minHeight, 600);
  // All four position and maximum-size fields must be unset.
  EXPECT_FALSE(w.maxWidth || w.maxHeight || w.x || w.y);
  for (bool on : {w.resizable, w.maximizable, w.minimizable, w.closable, w.focus, w.focusable, w.visible, w.decorations,
                  w.shadow, w.dragDropEnabled}) {
    EXPECT_TRUE(on);
  }
  for (bool off : {w.center, w.fullscreen, w.maximized, w.transparent, w.alwaysOnTop, w.alwaysOnBottom,
                   w.visibleOnAllWorkspaces, w.contentProtected, w.skipTaskbar, w.incognito, w.zoomHotkeysEnabled,
                   w.browserExtensionsEnabled, w.useHttpsScheme, w.javascriptDisabled}) {
    EXPECT_FALSE(off);
  }
  EXPECT_FALSE(w.userAgent || w.theme || w.devtools || w.backgroundColor || w.dataDirectory || w.proxyUrl || w.parent ||
               w.preventOverflow);

  // The security block is empty throughout: no CSP in the config, no extra headers, and the asset
  // protocol is off with an empty scope.
  EXPECT_FALSE(config.security.csp);
  EXPECT_FALSE(config.security.devCsp);
  EXPECT_TRUE(config.security.headers.empty());
  EXPECT_FALSE(config.security.freezePrototype);
  EXPECT_FALSE(config.security.assetProtocol.enable);
  EXPECT_TRUE(config.security.assetProtocol.scope.empty());
  EXPECT_TRUE(config.security.capabilities.empty());
  EXPECT_FALSE(config.trayIcon);
  EXPECT_FALSE(config.withGlobalBridge);
  EXPECT_EQ(config.build.frontendDist, "../dist");
  EXPECT_EQ(config.bundle.icons.size(), 6u);
  EXPECT_EQ(config.bundle.icons.back(), "icons/icon.png");
  EXPECT_TRUE(config.services.empty());
}

TEST(PackageInformation, ParsesTheVersion) {
  PackageInformation package = packageInformation();
  EXPECT_EQ(package.name, "Lumetra E-Book Reader");
  EXPECT_EQ(package.version.major, LUMETRA_VERSION_MAJOR);
  EXPECT_EQ(package.version.minor, LUMETRA_VERSION_MINOR);
  EXPECT_EQ(package.version.patch, LUMETRA_VERSION_PATCH);
  EXPECT_TRUE(package.version.preRelease.empty());
  EXPECT_TRUE(package.version.buildMetadata.empty());
  // toString must give back exactly the version string the build defined.
  EXPECT_EQ(package.version.toString(), LUMETRA_VERSION);
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "Lumetra E-Book Reader");
  EXPECT_EQ(package.packageName, "lumetra-e-book-reader");
}

TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> version;
  };
  // Rejected rows cover a missing or extra part, a leading zero, a non-digit, an empty pre-release
  // or build part, an empty dot-separated identifier, a leading "-", and a patch too large for any
  // 64-bit integer.
  const Case cases[] = {
      {"0.1.0", SemanticVersion{0, 1, 0, "", ""}},
      {"10.20.30", SemanticVersion{10, 20, 30, "", ""}},
      {"1.2.3-rc.1+build.5", SemanticVersion{1, 2, 3, "rc.1", "build.5"}},
      {"1.0.0+exp-sha", SemanticVersion{1, 0, 0, "", "exp-sha"}},
      {"", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.x", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3+", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.2.99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSemanticVersion(c.text), c.version) << c.text;
    if (c.version) {
      // Each accepted row must print back as its input, so parsing and toString round-trip.
      EXPECT_EQ(c.version->toString(), c.text);
    }
  }
}

}  // namespace
}  // namespace lumetra::context
