/*
 * Sets up the Windows side of the UI tests: a one-time COM and GDI+ start that is undone at
 * process exit, an off-screen 32-bit canvas whose pixels tests copy from windows and read back,
 * PNG saving through WIC, loading test images and building screenshot paths. A canvas is filled by
 * blitting into its memory DC, then read through at() or handed with its size to ui_test_save_png.
 * COM is started apartment-threaded only on the thread that calls ui_win_test_start, so another
 * thread that saves a PNG first calls CoInitializeEx itself, as the offer-cancel helper does.
 */
#include "win_env.h"

#include "support/test_data.h"

#include <objidl.h>  // PROPID, which WIN32_LEAN_AND_MEAN leaves out
#include <gdiplus.h>
#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Holds the token from GdiplusStartup, which stop_all needs to shut GDI+ down; 0 means it never
// started.
ULONG_PTR gdiplus_token = 0;

// Registered with atexit once the start has run; it shuts down GDI+ and then COM.
void stop_all()
{
    if (gdiplus_token) Gdiplus::GdiplusShutdown(gdiplus_token);
    CoUninitialize();
}

template <typename T>
void release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

void ui_win_test_start()
{
    // The static flag makes every call after the first do nothing.
    static bool started = false;
    if (started) return;
    started = true;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus_token, &input, nullptr);
    std::atexit(stop_all);
}

UiTestCanvas::UiTestCanvas(int width, int height) : w(width), h(height)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes a top-down DIB, so row 0 is the top row and at(x, y) can index
    // y*w+x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bits belong to the DIB section and live until bmp is deleted in the destructor, which
    // first puts the DC's old bitmap back.
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
}

UiTestCanvas::~UiTestCanvas()
{
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

COLORREF UiTestCanvas::at(int x, int y) const
{
    // Flushes pending GDI drawing, since the bits are read directly.
    GdiFlush();
    const uint32_t v = px[static_cast<size_t>(y) * w + x];
    // Each 32-bit pixel stores blue in the low byte, then green and red, so the bytes are
    // reordered into a COLORREF that compares equal to RGB().
    return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

bool ui_test_save_png(const std::wstring& path, const uint32_t* px, int w, int h)
{
    IWICImagingFactory* f = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* enc = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // The chain stops at the first failure; any pointer still null is then passed to release,
    // which ignores it.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&f))) &&
              SUCCEEDED(f->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(f->CreateEncoder(GUID_ContainerFormatPng, nullptr, &enc)) &&
              SUCCEEDED(enc->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(enc->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
              SUCCEEDED(frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h)));
    if (ok) {
        // The screen's pixels carry no alpha: written as plain BGR.
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        // Copies the low three bytes of each pixel, blue, green and red, and drops the fourth.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) std::memcpy(&rgb[i * 3], &px[i], 3);
        WICPixelFormatGUID fmt = GUID_WICPixelFormat24bppBGR;
        // SetPixelFormat may swap in the nearest format it supports, so the result is checked to
        // still be 24bpp BGR before rows of w*3 bytes are written.
        ok = SUCCEEDED(frame->SetPixelFormat(&fmt)) && IsEqualGUID(fmt, GUID_WICPixelFormat24bppBGR) &&
             SUCCEEDED(frame->WritePixels(static_cast<UINT>(h), static_cast<UINT>(w) * 3,
                                          static_cast<UINT>(rgb.size()), rgb.data())) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(enc->Commit());
    }
    release(frame);
    release(enc);
    release(stream);
    release(f);
    return ok;
}

std::vector<uint8_t> ui_test_image(const std::string& name)
{
    std::ifstream in(ov_test_data_path("images/" + name), std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring ui_test_screenshot_path(const std::wstring& name)
{
    const std::wstring dir = ZT_SCREENSHOT_DIR;
    // A failure, such as the directory already existing, is ignored, and only the last level of
    // the path is created.
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\" + name;
}
