// The application icons as built: the window icon embedded in the
// executable, the icon file with its six images and the large picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window_icon.hpp"
#include "support/files.hpp"

namespace {

using orvane::test::read_file;

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0;
};

// The header of a PNG image; all zero when `b` is not one.
PngHeader png_header(const std::string& b) {
    if (b.size() < 33 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {};
    return {be32(b, 16), be32(b, 20), static_cast<unsigned char>(b[24]), static_cast<unsigned char>(b[25])};
}

TEST(WindowIcon, EmbeddedIconIsTheIconFileOf32By32Pixels) {
    const orvane::host::Icon icon = orvane::host::default_window_icon();
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    const std::string file = read_file(ICONS_DIR "/icon-32.rgba");
    ASSERT_EQ(file.size(), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.rgba.data()), icon.rgba.size()), file);
    // Not blank: the corners are clear and the centre is drawn.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(WindowIcon, IconFileHoldsSixPngImagesOf32Bits) {
    const std::string ico = read_file(ICONS_DIR "/icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
    ASSERT_EQ(le(ico, 4, 2), 6u);
    const std::vector<std::uint32_t> sizes = {16, 24, 32, 48, 64, 256};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::size_t entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, ico.size());
        EXPECT_EQ(le(ico, entry, 1), sizes[i] % 256);  // 0 stands for 256
        EXPECT_EQ(le(ico, entry + 1, 1), sizes[i] % 256);
        EXPECT_EQ(le(ico, entry + 6, 2), 32u);  // bits per pixel
        const std::uint32_t length = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
        ASSERT_LE(std::uint64_t{offset} + length, ico.size());
        const PngHeader png = png_header(ico.substr(offset, length));
        EXPECT_EQ(png.width, sizes[i]);
        EXPECT_EQ(png.height, sizes[i]);
        EXPECT_EQ(png.depth, 8);
        EXPECT_EQ(png.colour, 6);  // RGBA
    }
}

TEST(WindowIcon, LargePictureIs256By256Rgba) {
    const PngHeader png = png_header(read_file(ICONS_DIR "/icon.png"));
    EXPECT_EQ(png.width, 256u);
    EXPECT_EQ(png.height, 256u);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.colour, 6);
}

}  // namespace
