/*
 * Tests three things: fitting an image into an n-pixel square by its longer side, the limits on
 * allowed frame sizes, and centring scaled BGRA pixels on a square filled with
 * ui_square_background while blending partial alpha. Two helpers build solid 4-byte pixel buffers
 * and read a pixel back as a 32-bit value, low byte first.
 */
#include "ui/model/image_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct FitCase {
    int64_t w, h;
    int n;
    int fw, fh;
};

TEST(UiImageFit, FitsTheLongerSide)
{
    // Worked fits: 100 x 50 into 48 gives 48 x 24. 1 x 1000 keeps a short side of 1 rather than 0.
    // For 3000000000 x 2999999999, 2999999999 * 48 / 3000000000 is just under 48, so it truncates
    // to 47 without overflowing.
    const FitCase cases[] = {
        {100, 50, 48, 48, 24}, {1, 1000, 48, 1, 48},  {1000, 1, 48, 48, 1},   {48, 48, 48, 48, 48},
        {50, 100, 48, 24, 48}, {16384, 4096, 48, 48, 12}, {3000000000LL, 2999999999LL, 48, 48, 47},
    };
    for (const auto& c : cases) {
        const UiSize s = ui_square_fit(c.w, c.h, c.n);
        EXPECT_EQ(s.w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(s.h, c.fh) << c.w << "x" << c.h;
    }
}

TEST(UiImageFit, LimitsFrameSizes)
{
    const struct {
        int64_t w, h;
        bool ok;
    } cases[] = {
        {1, 1, true},          {16384, 4096, true},  {16385, 1, false}, {1, 16385, false}, {20000, 10, false},
        {9000, 9000, false},   {8192, 8192, true},   {0, 10, false},    {10, 0, false},    {-1, 5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ui_image_size_allowed(c.w, c.h), c.ok) << c.w << "x" << c.h;
}

uint32_t pixel_at(const std::vector<uint8_t>& px, int n, int x, int y)
{
    // Pixels are stored row by row in an n-wide square, 4 bytes each.
    const size_t i = (static_cast<size_t>(y) * n + x) * 4;
    return px[i] | (px[i + 1] << 8) | (px[i + 2] << 16) | (static_cast<uint32_t>(px[i + 3]) << 24);
}

// Each pixel is written with bgra's bytes in order, lowest byte first.
std::vector<uint8_t> solid(int w, int h, uint32_t bgra)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        for (int c = 0; c < 4; ++c) px[i + c] = static_cast<uint8_t>(bgra >> (8 * c));
    }
    return px;
}

TEST(UiImageFit, CentresAWideImage)
{
    // 100 x 50 scaled to 48 x 24 lands at y 12.
    const auto square = ui_place_on_square(solid(48, 24, 0xff0000ff), 48, 24, 48);
    // (48 - 24) / 2 = 12, so the image covers rows 12 to 35.
    EXPECT_EQ(pixel_at(square, 48, 0, 11), ui_square_background);
    EXPECT_EQ(pixel_at(square, 48, 0, 12), 0xff0000ffu);
    EXPECT_EQ(pixel_at(square, 48, 47, 35), 0xff0000ffu);
    EXPECT_EQ(pixel_at(square, 48, 47, 36), ui_square_background);
}

TEST(UiImageFit, CentresATallImage)
{
    // 1 x 1000 scaled to 1 x 48 lands at x 23.
    const auto square = ui_place_on_square(solid(1, 48, 0xff00ff00), 1, 48, 48);
    EXPECT_EQ(pixel_at(square, 48, 22, 5), ui_square_background);
    // (48 - 1) / 2 = 23, so only column 23 is covered.
    EXPECT_EQ(pixel_at(square, 48, 23, 5), 0xff00ff00u);
    EXPECT_EQ(pixel_at(square, 48, 24, 5), ui_square_background);
}

TEST(UiImageFit, BlendsPartialAlphaAndSkipsClear)
{
    std::vector<uint8_t> px = {
        0x00, 0x00, 0x00, 0x00,  // clear: background stays
        0x80, 0x40, 0x20, 0x80,  // half alpha, premultiplied
        0xff, 0xff, 0xff, 0xff,  // opaque white
    };
    // A 3 x 1 strip on a 3 x 3 square lands in row 1, with rows 0 and 2 left as background.
    const auto square = ui_place_on_square(px, 3, 1, 3);
    EXPECT_EQ(pixel_at(square, 3, 0, 1), ui_square_background);
    // In the expected channels, the pixel's bytes are weighted by 0x80 and the background's by
    // 0x7f, divided by 255, and alpha is forced opaque.
    const uint32_t b = (0x80 * 0x80 + 0x10 * 0x7f) / 255, g = (0x40 * 0x80 + 0x14 * 0x7f) / 255,
                   r = (0x20 * 0x80 + 0x1c * 0x7f) / 255;
    EXPECT_EQ(pixel_at(square, 3, 1, 1), b | (g << 8) | (r << 16) | 0xff000000u);
    EXPECT_EQ(pixel_at(square, 3, 2, 1), 0xffffffffu);
    EXPECT_EQ(pixel_at(square, 3, 1, 0), ui_square_background);
}

}  // namespace
