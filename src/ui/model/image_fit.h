// The pixel arithmetic of decoded images: which frames are decoded at all, the square fit of
// a thumbnail, and placing a scaled image on the square's dark background. Pixels are
// premultiplied BGRA, 4 bytes each, rows of width*4 bytes, top-down.
#pragma once

#include <cstdint>
#include <vector>

// Largest frame side and area the decoder will scale.
constexpr int64_t ui_image_max_side = 16384;
constexpr int64_t ui_image_max_pixels = 64LL * 1024 * 1024;
// The thumbnail background #1c1410, opaque; bytes in memory blue to alpha: 10 14 1c ff.
constexpr uint32_t ui_square_background = 0xff1c1410;

struct UiSize {
    int w = 0;
    int h = 0;
};

// True for a frame with both sides 1..16384 and at most 64 megapixels.
bool ui_image_size_allowed(int64_t w, int64_t h);
// The longer side fitted to n, aspect kept, never below 1 pixel (64-bit arithmetic).
UiSize ui_square_fit(int64_t w, int64_t h, int n);
// An n*n image of the background with the w*h pixels centred on it: alpha 0 skipped, 255
// copied, others mixed per channel as (src*a + dst*(255-a))/255; every touched pixel opaque.
std::vector<uint8_t> ui_place_on_square(const std::vector<uint8_t>& pixels, int w, int h, int n);
