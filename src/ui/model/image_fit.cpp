/*
 * Screens decoded frame sizes, computes a thumbnail's fitted size and composites the scaled pixels
 * onto an opaque n*n square. The fit keeps both sides within n, so the image centres inside the
 * square.
 */
#include "ui/model/image_fit.h"

#include <algorithm>

bool ui_image_size_allowed(int64_t w, int64_t h)
{
    // The side limits are checked first, so w * h stays far inside int64.
    if (w <= 0 || h <= 0 || w > ui_image_max_side || h > ui_image_max_side) return false;
    return w * h <= ui_image_max_pixels;
}

UiSize ui_square_fit(int64_t w, int64_t h, int n)
{
    UiSize out;
    if (w <= 0 || h <= 0 || n <= 0) return out;
    if (w < h) {
        // 200x400 fitted into 100 gives 50x100. 1x10000 would round to 0 wide and is raised to 1.
        out.w = static_cast<int>(std::max<int64_t>(1, int64_t{n} * w / h));
        out.h = n;
    } else {
        out.w = n;
        out.h = static_cast<int>(std::max<int64_t>(1, int64_t{n} * h / w));
    }
    return out;
}

namespace {

void blend_pixel(const uint8_t* src, uint8_t* dst)
{
    const unsigned a = src[3];
    if (a == 0) return;
    if (a == 255) {
        std::copy(src, src + 3, dst);
    } else {
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((src[c] * a + dst[c] * (255 - a)) / 255);
    }
    dst[3] = 255;
}

}  // namespace

std::vector<uint8_t> ui_place_on_square(const std::vector<uint8_t>& pixels, int w, int h, int n)
{
    if (n <= 0) return {};
    std::vector<uint8_t> square(static_cast<size_t>(n) * static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < square.size(); i += 4) {
        square[i] = 0x10;
        square[i + 1] = 0x14;
        square[i + 2] = 0x1c;
        square[i + 3] = 0xff;
    }
    // A short or empty pixel buffer yields the plain background.
    if (w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return square;
    // An image larger than n gets negative offsets and is cropped by the bounds checks below.
    // 100x50 into 100 starts at row 25.
    const int x0 = (n - w) / 2, y0 = (n - h) / 2;
    for (int y = 0; y < h; ++y) {
        const int dy = y0 + y;
        if (dy < 0 || dy >= n) continue;
        for (int x = 0; x < w; ++x) {
            const int dx = x0 + x;
            if (dx < 0 || dx >= n) continue;
            const uint8_t* src = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            blend_pixel(src, &square[(static_cast<size_t>(dy) * n + dx) * 4]);
        }
    }
    return square;
}
