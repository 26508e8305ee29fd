// Encoded images held in memory turned into 32-bit top-down DIB sections through the Windows
// Imaging Component. Only PNG, JPEG, GIF, BMP (and WebP where its codec exists) are decoded;
// frames above 16,384 pixels a side or 64 megapixels are refused before any pixel is read.
// Any thread with COM initialised; each call makes its own factory, so calls on several threads
// share nothing. A bitmap made on one thread may be used and deleted on another.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The image at its own size; null on any failure. The caller deletes the bitmap.
HBITMAP decode_png(const uint8_t* data, size_t length);
// The image fitted into a side x side square on the dark thumbnail background (a square
// image keeps its transparency); null on any failure. The caller deletes the bitmap.
HBITMAP decode_png_square(const uint8_t* data, size_t length, int side);
