/*
 * Decodes an encoded image held in memory into a 32-bit top-down DIB section through the Windows
 * Imaging Component, either at its own size or fitted onto a square. open_frame fills one WicFrame
 * per call with a factory, a memory stream, a decoder and the first frame. It refuses the data
 * before any pixel is read when the container or the frame size is not allowed. copy_to_dib then
 * runs a source (the frame itself, or a Fant scaler over it) through a premultiplied BGRA
 * converter straight into the DIB's bits. The square path reads the scaled DIB back and hands its
 * pixels to ui_place_on_square when the fit leaves a margin.
 */
#include "ui/image_decode.h"

#include "ui/model/image_fit.h"

#include <wincodec.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Owns one COM pointer and releases it on destruction; copying is deleted, so each reference is
// released once. out() hands the slot to a creating call as its out-parameter.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// One decode's objects, released in reverse order of creation when it goes out of scope.
struct WicFrame {
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
};

bool allowed_container(const GUID& format)
{
    return IsEqualGUID(format, GUID_ContainerFormatPng) || IsEqualGUID(format, GUID_ContainerFormatJpeg) ||
           IsEqualGUID(format, GUID_ContainerFormatGif) || IsEqualGUID(format, GUID_ContainerFormatBmp) ||
           IsEqualGUID(format, GUID_ContainerFormatWebp);
}

bool make_factory(WicFrame& f)
{
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(f.factory.out()))))
        return true;
    // Systems older than Windows 8 have only the first factory.
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(f.factory.out())));
}

bool open_frame(const uint8_t* data, size_t length, WicFrame& f)
{
    // Fewer than 8 bytes is refused outright, and the upper bound keeps the DWORD cast below from
    // truncating the length.
    if (!data || length < 8 || length > UINT_MAX) return false;
    if (!make_factory(f)) return false;
    if (FAILED(f.factory->CreateStream(f.stream.out()))) return false;
    if (FAILED(f.stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(length)))) return false;
    if (FAILED(f.factory->CreateDecoderFromStream(f.stream.p, nullptr, WICDecodeMetadataCacheOnLoad,
                                                  f.decoder.out())))
        return false;
    GUID format{};
    // The decoder is chosen from the data itself, so the container is checked only after creation;
    // a format outside the allowed list fails even when a codec for it exists.
    if (FAILED(f.decoder->GetContainerFormat(&format)) || !allowed_container(format)) return false;
    // Only frame 0 is read, so a multi-frame image yields its first frame.
    if (FAILED(f.decoder->GetFrame(0, f.frame.out()))) return false;
    if (FAILED(f.frame->GetSize(&f.w, &f.h))) return false;
    return ui_image_size_allowed(f.w, f.h);
}

// Returns the bitmap and its pixel pointer through bits; a bitmap that comes back without bits is
// deleted, so callers see null either way.
HBITMAP make_dib(int w, int h, void** bits)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
    if (bmp && !*bits) {
        DeleteObject(bmp);
        return nullptr;
    }
    return bmp;
}

// Converts the source to premultiplied BGRA and copies it into a fresh DIB section.
HBITMAP copy_to_dib(WicFrame& f, IWICBitmapSource* source, int w, int h)
{
    ComRef<IWICFormatConverter> conv;
    if (FAILED(f.factory->CreateFormatConverter(conv.out()))) return nullptr;
    if (FAILED(conv->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom)))
        return nullptr;
    void* bits = nullptr;
    HBITMAP bmp = make_dib(w, h, &bits);
    if (!bmp) return nullptr;
    // Rows are packed at 4 bytes a pixel with no padding: a 100 x 50 image gives a 400-byte stride
    // and a 20,000-byte buffer, which is exactly the DIB's size.
    const UINT stride = static_cast<UINT>(w) * 4;
    if (FAILED(conv->CopyPixels(nullptr, stride, stride * static_cast<UINT>(h), static_cast<BYTE*>(bits)))) {
        DeleteObject(bmp);
        return nullptr;
    }
    return bmp;
}

HBITMAP scaled_dib(WicFrame& f, int w, int h)
{
    ComRef<IWICBitmapScaler> scaler;
    if (FAILED(f.factory->CreateBitmapScaler(scaler.out()))) return nullptr;
    if (FAILED(scaler->Initialize(f.frame.p, static_cast<UINT>(w), static_cast<UINT>(h),
                                  WICBitmapInterpolationModeFant)))
        return nullptr;
    return copy_to_dib(f, scaler.p, w, h);
}

HBITMAP square_from(HBITMAP scaled, int w, int h, int side)
{
    DIBSECTION ds{};
    // The pixels are read back through the DIBSECTION; a short read or a bitmap without bits fails
    // the square.
    if (GetObjectW(scaled, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return nullptr;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    std::vector<uint8_t> pixels(static_cast<const uint8_t*>(ds.dsBm.bmBits),
                                static_cast<const uint8_t*>(ds.dsBm.bmBits) + bytes);
    const std::vector<uint8_t> square = ui_place_on_square(pixels, w, h, side);
    void* bits = nullptr;
    HBITMAP out = make_dib(side, side, &bits);
    if (!out) return nullptr;
    std::memcpy(bits, square.data(), square.size());
    return out;
}

}  // namespace

HBITMAP decode_png(const uint8_t* data, size_t length)
{
    WicFrame f;
    if (!open_frame(data, length, f)) return nullptr;
    return copy_to_dib(f, f.frame.p, static_cast<int>(f.w), static_cast<int>(f.h));
}

HBITMAP decode_png_square(const uint8_t* data, size_t length, int side)
{
    // The side is checked before anything is opened, so a zero, negative or oversized square costs
    // no decoding.
    if (side <= 0 || side > ui_image_max_side) return nullptr;
    WicFrame f;
    if (!open_frame(data, length, f)) return nullptr;
    const UiSize fit = ui_square_fit(f.w, f.h, side);
    HBITMAP scaled = scaled_dib(f, fit.w, fit.h);
    if (!scaled) return nullptr;
    // When the fit already fills the square, the scaled DIB is the result. Otherwise it is only an
    // intermediate, deleted once its pixels are copied, whether or not the square was made.
    if (fit.w == side && fit.h == side) return scaled;
    HBITMAP square = square_from(scaled, fit.w, fit.h, side);
    DeleteObject(scaled);
    return square;
}
