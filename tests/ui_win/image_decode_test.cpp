/*
 * Checks decode_png and decode_png_square against the test images. The accepted formats decode to
 * 32-bit bitmaps at their own size. Other formats, oversized claims and malformed bytes give null.
 * The square variant centres the image on ui_square_background and keeps alpha. Bitmap owns each
 * returned handle and reads pixels straight from the DIB section's bits, so the pixel checks rely
 * on the decoders returning DIB sections.
 */
#include "ui/image_decode.h"

#include "ui/model/image_fit.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copying is deleted so that a handle is never deleted twice.
struct Bitmap {
    HBITMAP h = nullptr;
    explicit Bitmap(HBITMAP b) : h(b) {}
    ~Bitmap()
    {
        if (h) DeleteObject(h);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    DIBSECTION dib() const
    {
        DIBSECTION ds{};
        // GetObjectW fills the DIBSECTION's bits pointer only for a DIB section.
        GetObjectW(h, sizeof ds, &ds);
        return ds;
    }
    // The pixel's 32-bit word: 0xAARRGGBB.
    uint32_t at(int x, int y) const
    {
        const DIBSECTION ds = dib();
        // Rows of 32-bit pixels need no padding, so pixel (x, y) is word y * width + x.
        return static_cast<const uint32_t*>(ds.dsBm.bmBits)[static_cast<size_t>(y) * ds.dsBm.bmWidth + x];
    }
};

class UiImageDecode : public ::testing::Test {
protected:
    void SetUp() override { ui_win_test_start(); }
};

struct SizeCase {
    const char* file;
    int w, h;
};

TEST_F(UiImageDecode, DecodesTheAcceptedFormatsAtTheirSize)
{
    const SizeCase cases[] = {
        {"wide_100x50.png", 100, 50}, {"tall_1x1000.png", 1, 1000}, {"alpha_48x48.png", 48, 48},
        {"green_64x32.jpg", 64, 32},  {"green_64x32.gif", 64, 32},  {"solid_30x60.bmp", 30, 60},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = ui_test_image(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        Bitmap b(decode_png(bytes.data(), bytes.size()));
        ASSERT_TRUE(b.h) << c.file;
        const DIBSECTION ds = b.dib();
        EXPECT_EQ(ds.dsBm.bmWidth, c.w) << c.file;
        EXPECT_EQ(ds.dsBm.bmHeight, c.h) << c.file;
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 32) << c.file;
    }
    // Each ui_test_image temporary lives until the end of the full expression, so the data pointer
    // stays valid through the call.
    Bitmap red(decode_png(ui_test_image("wide_100x50.png").data(), ui_test_image("wide_100x50.png").size()));
    EXPECT_EQ(red.at(10, 10), 0xffff0000u);
}

TEST_F(UiImageDecode, RefusesOtherFormatsAndBadInput)
{
    const char* refused[] = {"green_64x32.tif", "icon_16.ico", "claims_20000x10.png", "claims_9000x9000.png"};
    for (const char* file : refused) {
        const std::vector<uint8_t> bytes = ui_test_image(file);
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(decode_png(bytes.data(), bytes.size()), nullptr) << file;
        EXPECT_EQ(decode_png_square(bytes.data(), bytes.size(), 48), nullptr) << file;
    }
    const std::vector<uint8_t> png = ui_test_image("wide_100x50.png");
    // Seven bytes are shorter than the 8-byte PNG signature.
    EXPECT_EQ(decode_png(png.data(), 7), nullptr);
    EXPECT_EQ(decode_png(png.data(), 0), nullptr);
    EXPECT_EQ(decode_png(nullptr, 100), nullptr);
    const std::string garbage(300, 'g');
    EXPECT_EQ(decode_png(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()), nullptr);
    EXPECT_EQ(decode_png_square(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), 48), nullptr);
}

TEST_F(UiImageDecode, FitsThumbnailsOnTheDarkSquare)
{
    const std::vector<uint8_t> wide = ui_test_image("wide_100x50.png");
    Bitmap w(decode_png_square(wide.data(), wide.size(), 48));
    ASSERT_TRUE(w.h);
    EXPECT_EQ(w.dib().dsBm.bmWidth, 48);
    EXPECT_EQ(w.dib().dsBm.bmHeight, 48);
    // The 100 by 50 image is scaled to 48 by 24 and centred at (48 - 24) / 2 = 12. That fills rows
    // 12 through 35, so rows 11 and 36 are background.
    EXPECT_EQ(w.at(24, 11), ui_square_background);
    EXPECT_EQ(w.at(24, 12), 0xffff0000u);
    EXPECT_EQ(w.at(24, 35), 0xffff0000u);
    EXPECT_EQ(w.at(24, 36), ui_square_background);

    const std::vector<uint8_t> tall = ui_test_image("tall_1x1000.png");
    Bitmap t(decode_png_square(tall.data(), tall.size(), 48));
    ASSERT_TRUE(t.h);
    // The 1 by 1000 image becomes one column 48 tall, at x = (48 - 1) / 2 = 23, with background on
    // both sides.
    EXPECT_EQ(t.at(22, 20), ui_square_background);
    EXPECT_EQ(t.at(23, 20), 0xff0000ffu);
    EXPECT_EQ(t.at(24, 20), ui_square_background);
}

TEST_F(UiImageDecode, SquareImagesKeepTheirTransparency)
{
    const std::vector<uint8_t> bytes = ui_test_image("alpha_48x48.png");
    Bitmap b(decode_png_square(bytes.data(), bytes.size(), 48));
    ASSERT_TRUE(b.h);
    // The square image is not placed on the background, so a clear pixel stays all zero.
    EXPECT_EQ(b.at(2, 2), 0x00000000u);     // clear stays clear: no background
    EXPECT_EQ(b.at(40, 2), 0xff00c800u);    // opaque green
    EXPECT_EQ(b.at(23, 2) >> 24, 128u);     // half alpha kept (premultiplied blue)
    EXPECT_EQ(b.at(23, 2) & 0xff, 128u);
}

}  // namespace
