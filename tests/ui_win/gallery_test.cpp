// A window of every owner-drawn button state, the icons, the four palettes and decoded
// thumbnails, saved as build/screenshots/ui-kit.png (and ui-kit-alert.png with the offer
// alert's flash) for a person to look at.
#include "ui/buttons.h"
#include "ui/image_decode.h"
#include "ui/kit_paint.h"
#include "ui/model/kit.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Seven ids, one per tile column; add_tile_row reads tile_ids[i] for i below 7, so that loop bound
// must match this array's length.
const int tile_ids[] = {1006, 1008, 1009, 1010, 1017, 1018, 1020};
// Each id gets a column 40 pixels wide, starting at x = 420; twelve ids put the last column at
// 860, left of the thumbnails at 940.
const int icon_ids[] = {1001, 1005, 1006, 1008, 1009, 1010, 1017, 1018, 1020, 1021, 1022, 1029};
// Each name is fetched with ui_test_image and decoded to a 48-pixel square; this order is the
// left-to-right order. Six squares on a 52-pixel pitch from x = 940 end at 940 + 5 * 52 + 48 =
// 1248, inside the panel's right edge at 1250.
const char* thumbs[] = {"wide_100x50.png", "tall_1x1000.png", "alpha_48x48.png", "green_64x32.jpg",
                        "green_64x32.gif", "solid_30x60.bmp"};
// Within the 1280-pixel-wide virtual display, whose edge would cut the capture.
constexpr int gallery_w = 1260, gallery_h = 820;

// Filled before the window exists and read on every erase, so the first paint already has the
// thumbnails; deleted only after DestroyWindow. A null entry, from a failed decode, still keeps
// its slot.
std::vector<HBITMAP> thumb_bitmaps;

// Installed as ui_kit.is_connected, so that anything painted that asks for the connection state
// gets true.
bool always_connected()
{
    return true;
}

void fill(HDC dc, RECT r, COLORREF c)
{
    // A brush is made and deleted on each call, so no GDI object outlives a fill.
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void paint_swatches(HDC dc)
{
    // One row per theme and one 24-pixel square per palette slot, on a 28-pixel pitch. For
    // example, theme 2's row sits at y = 660, and slot 11 spans x 324 to 348.
    for (int t = 0; t < ui_theme_count; ++t) {
        for (int s = 0; s < 12; ++s) {
            const int x = 16 + s * 28, y = 600 + t * 30;
            fill(dc, {x, y, x + 24, y + 24}, ui_theme_palette(t).c[s]);
        }
    }
}

void paint_icons(HDC dc)
{
    int x = 420;
    for (int id : icon_ids) {
        // Each icon is drawn three times, one above another: in the button text colour at size 10,
        // in its tile's title colour at size 17, and in the accent colour at size 6.
        ui_draw_icon(dc, id, x, 620, ui_pal(ui_slot_button_text), 10);
        ui_draw_icon(dc, id, x, 660, ui_tile_title_color(id), 17);
        ui_draw_icon(dc, id, x, 700, ui_pal(ui_slot_accent), 6);
        x += 40;
    }
}

void paint_thumbs(HDC dc)
{
    // One memory DC serves every bitmap. The previous object is selected back after each blend, so
    // the DC is deleted holding its own bitmap and not a thumbnail.
    HDC mem = CreateCompatibleDC(dc);
    int x = 940;
    for (HBITMAP b : thumb_bitmaps) {
        if (b) {
            HGDIOBJ old = SelectObject(mem, b);
            // AC_SRC_ALPHA blends by each pixel's own alpha, which GDI expects to be
            // premultiplied. The decode tests check that decode_png_square's output keeps
            // premultiplied alpha.
            BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            // The 48 by 48 source matches the size passed to decode_png_square.
            AlphaBlend(dc, x, 610, 48, 48, mem, 0, 0, 48, 48, bf);
            SelectObject(mem, old);
        }
        // The step is taken even for a null bitmap, so a failed decode shows as a gap in the row.
        x += 52;
    }
    DeleteDC(mem);
}

LRESULT on_erase(HWND w, HDC dc)
{
    RECT r;
    GetClientRect(w, &r);
    fill(dc, r, ui_pal(ui_slot_window));
    // The band is 140 pixels tall and holds the top row of buttons; the tile rows start below it
    // at y = 150.
    fill(dc, {0, 0, r.right, 140}, ui_band_color);
    ui_fill_round_panel(dc, {10, 560, 1250, 800}, ui_pal(ui_slot_panel), ui_pal(ui_slot_border));
    paint_swatches(dc);
    paint_icons(dc);
    paint_thumbs(dc);
    // A nonzero return tells Windows the background is erased. All painting outside the child
    // buttons happens here, not in WM_PAINT.
    return 1;
}

LRESULT CALLBACK gallery_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ERASEBKGND: return on_erase(w, reinterpret_cast<HDC>(wp));
    // The owner-drawn buttons send WM_DRAWITEM to this parent; TRUE reports that the item was
    // drawn.
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    default: return DefWindowProcW(w, msg, wp, lp);
    }
}

// One row of tiles in a state: 0 normal, 1 hot, 2 pressed, 3 disabled, 4 busy.
void add_tile_row(HWND w, int row)
{
    for (int i = 0; i < 7; ++i) {
        // Tiles are 168 by 76, at x = 16 + i * 176 and y = 150 + row * 82. Row 4, column 6 lands
        // at (1072, 478) and ends at (1240, 554), just above the panel at y = 560.
        HWND b = ui_create_owner_button(w, L"Wait...", tile_ids[i], 16 + i * 176, 150 + row * 82, 168, 76);
        // The hot and busy looks come from window properties, not from the mouse, so they are
        // fixed in the capture. The pressed look comes from BM_SETSTATE.
        if (row == 1) SetPropW(b, L"tv.hot", reinterpret_cast<HANDLE>(1));
        if (row == 2) SendMessageW(b, BM_SETSTATE, TRUE, 0);
        if (row == 3) EnableWindow(b, FALSE);
        if (row == 4) SetPropW(b, L"tv.busy", reinterpret_cast<HANDLE>(1));
    }
}

void add_buttons(HWND w)
{
    ui_create_owner_button(w, L"", 1011, 1210, 20, 36, 36);
    ui_create_owner_button(w, L"Connected", 1001, 1130, 68, 110, 34);
    HWND off = ui_create_owner_button(w, L"Unbind", 1002, 1130, 104, 110, 34);
    EnableWindow(off, FALSE);
    ui_create_owner_button(w, L"Refresh", 1005, 780, 20, 120, 36);
    ui_create_owner_button(w, L" Help & Guide", 1021, 910, 20, 186, 36);
    // The same label appears twice, once hot and once plain, so that both states can be compared
    // side by side.
    HWND hot = ui_create_owner_button(w, L"Close", 1012, 20, 20, 200, 36);
    SetPropW(hot, L"tv.hot", reinterpret_cast<HANDLE>(1));
    ui_create_owner_button(w, L"Close", 1012, 240, 20, 200, 36);
    ui_create_owner_button(w, L"", 1022, 460, 24, 28, 28);
    HWND hot_icon = ui_create_owner_button(w, L"", 1029, 500, 24, 28, 28);
    SetPropW(hot_icon, L"tv.hot", reinterpret_cast<HANDLE>(1));
}

HWND make_gallery()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = gallery_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvanetTovaniKitGallery";
    RegisterClassW(&wc);
    RECT r = {0, 0, gallery_w, gallery_h};
    // A WS_POPUP window has no frame, so the client area equals gallery_w by gallery_h, the area
    // that capture copies.
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"Kit", WS_POPUP | WS_VISIBLE, 0, 0, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    // The tiles are created before the loose buttons.
    for (int row = 0; row < 5; ++row) add_tile_row(w, row);
    add_buttons(w);
    return w;
}

void pump()
{
    MSG m;
    // Twenty rounds of draining the queue and sleeping 20 ms give about 400 ms for posted and
    // deferred paints to land.
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(20);
    }
}

// Renders the window and its children into a bitmap by asking each to paint itself there.
bool capture(HWND w, const std::wstring& name)
{
    // RDW_UPDATENOW, together with RDW_ALLCHILDREN, makes the window and every button erase and
    // paint before this call returns. The copy below then reads finished pixels.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    UiTestCanvas c(gallery_w, gallery_h);
    HDC screen = GetDC(w);
    // Copies the window's client pixels, through its DC, into the canvas's bitmap.
    BitBlt(c.dc, 0, 0, gallery_w, gallery_h, screen, 0, 0, SRCCOPY);
    ReleaseDC(w, screen);
    // GdiFlush makes batched GDI work finish before c.px is read.
    GdiFlush();
    return ui_test_save_png(ui_test_screenshot_path(name), c.px, gallery_w, gallery_h);
}

TEST(UiKitGallery, SavesScreenshots)
{
    ui_win_test_start();
    ui_set_theme(0);
    ui_make_theme_brushes();
    ui_create_fonts();
    // A fresh context, with the same reset at the end, keeps alert flags from other tests out of
    // this one.
    ui_kit = UiKitContext{};
    ui_kit.is_connected = always_connected;
    for (const char* t : thumbs) {
        const std::vector<uint8_t> bytes = ui_test_image(t);
        thumb_bitmaps.push_back(decode_png_square(bytes.data(), bytes.size(), 48));
    }
    HWND w = make_gallery();
    ASSERT_TRUE(w);
    pump();
    EXPECT_TRUE(capture(w, L"ui-kit.png"));
    // Setting both flags before the second capture, which redraws everything, makes that image
    // show the alert's flash.
    ui_kit.offer_alert = true;
    ui_kit.alert_phase = true;
    EXPECT_TRUE(capture(w, L"ui-kit-alert.png"));
    DestroyWindow(w);
    for (HBITMAP b : thumb_bitmaps) {
        if (b) DeleteObject(b);
    }
    ui_kit = UiKitContext{};
    ui_delete_fonts();
    ui_delete_theme_brushes();
}

}  // namespace
