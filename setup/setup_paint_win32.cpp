// The setup window's geometry, fonts and painting, and the subclasses of its edit and
// buttons. Everything but the edit, the two buttons and the status label is drawn here.
#include "setup_win32.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

// This stays at 96 until wWinMain reads the system DPI. Every s() size and every font height
// follows it.
int g_setup_dpi = 96;
// While this is true, setup_layout ignores the window's DPI and size, and builds the layout from
// g_setup_dpi with a zero size.
bool g_setup_dpi_changing = false;
// The background and panel brushes are shared by the window class, on_color and the painting.
// run_windowed creates them and setup_delete_drawing deletes them.
HBRUSH g_setup_background = nullptr;
HBRUSH g_setup_panel = nullptr;

namespace {

const COLORREF kPanel = RGB(0x0A, 0x0E, 0x16);
const COLORREF kRaised = RGB(0x16, 0x1C, 0x28);
const COLORREF kBorder = RGB(0x24, 0x34, 0x48);
const COLORREF kAccent = RGB(0x48, 0xC4, 0xD4);
const COLORREF kGold = RGB(0xD4, 0xAF, 0x37);
const COLORREF kMuted = RGB(0x78, 0x94, 0x9C);
const COLORREF kText = RGB(0xE2, 0xEC, 0xEC);
const COLORREF kFaint = RGB(0x8C, 0x94, 0x78);
const COLORREF kPrimary = RGB(0x20, 0x94, 0xA8);
const COLORREF kPrimaryHot = RGB(0x30, 0xB0, 0xC4);
const COLORREF kPrimaryText = RGB(0xF4, 0xFC, 0xFC);

// setup_create_fonts rebuilds all five fonts together at the current g_setup_dpi.
struct Fonts {
    HFONT body = nullptr, title = nullptr, mono = nullptr, small = nullptr, address = nullptr;
};
Fonts g_fonts;
// The logo is decoded on the first paint that can load it and disposed in setup_delete_drawing.
void* g_logo = nullptr;  // GpBitmap*
// The clickable footer rectangles are refreshed by every paint. They are all zero before the first
// paint, so setup_link_at matches nothing until then.
RECT g_links[2] = {};
WNDPROC g_edit_prev = nullptr;
// Both buttons share one saved procedure, taken from the first button subclassed; both are plain
// BUTTON windows.
WNDPROC g_button_prev = nullptr;

// The GDI+ flat functions the painting uses.
struct Gdip {
    int(WINAPI* bitmap_from_stream)(IStream*, void**) = nullptr;
    int(WINAPI* dispose_image)(void*) = nullptr;
    int(WINAPI* from_hdc)(HDC, void**) = nullptr;
    int(WINAPI* delete_graphics)(void*) = nullptr;
    int(WINAPI* interpolation)(void*, int) = nullptr;
    int(WINAPI* smoothing)(void*, int) = nullptr;
    int(WINAPI* pixel_offset)(void*, int) = nullptr;
    int(WINAPI* draw_image)(void*, void*, INT, INT, INT, INT) = nullptr;
    int(WINAPI* create_path)(int, void**) = nullptr;
    int(WINAPI* add_arc)(void*, float, float, float, float, float, float) = nullptr;
    int(WINAPI* close_figure)(void*) = nullptr;
    int(WINAPI* delete_path)(void*) = nullptr;
    int(WINAPI* solid_fill)(DWORD, void**) = nullptr;
    int(WINAPI* fill_path)(void*, void*, void*) = nullptr;
    int(WINAPI* delete_brush)(void*) = nullptr;
    int(WINAPI* create_pen)(DWORD, float, int, void**) = nullptr;
    int(WINAPI* draw_path)(void*, void*, void*) = nullptr;
    int(WINAPI* delete_pen)(void*) = nullptr;
};

template <typename F>
bool load(F& f, const char* name)
{
    // setup_gdiplus_proc resolves the name, and load returns false when it cannot.
    f = reinterpret_cast<F>(setup_gdiplus_proc(name));
    return f != nullptr;
}

// The loading is tried once, and only after setup_gdiplus_ready reports true. Until then each call
// tries again; once tried, a single missing function keeps ok false and every later call returns
// null.
const Gdip* gdip()
{
    static Gdip g;
    static bool ok = false;
    static bool tried = false;
    if (!tried && setup_gdiplus_ready()) {
        tried = true;
        ok = load(g.bitmap_from_stream, "GdipCreateBitmapFromStream") && load(g.dispose_image, "GdipDisposeImage") &&
             load(g.from_hdc, "GdipCreateFromHDC") && load(g.delete_graphics, "GdipDeleteGraphics") &&
             load(g.interpolation, "GdipSetInterpolationMode") && load(g.smoothing, "GdipSetSmoothingMode") &&
             load(g.pixel_offset, "GdipSetPixelOffsetMode") && load(g.draw_image, "GdipDrawImageRectI") &&
             load(g.create_path, "GdipCreatePath") && load(g.add_arc, "GdipAddPathArc") &&
             load(g.close_figure, "GdipClosePathFigure") && load(g.delete_path, "GdipDeletePath") &&
             load(g.solid_fill, "GdipCreateSolidFill") && load(g.fill_path, "GdipFillPath") &&
             load(g.delete_brush, "GdipDeleteBrush") && load(g.create_pen, "GdipCreatePen1") &&
             load(g.draw_path, "GdipDrawPath") && load(g.delete_pen, "GdipDeletePen");
    }
    return ok ? &g : nullptr;
}

// COLORREF keeps red in its low byte, while GDI+ wants alpha, red, green, blue from high byte to
// low. For example, RGB(0x48, 0xC4, 0xD4) becomes 0xFF48C4D4, fully opaque.
DWORD argb(COLORREF c)
{
    return 0xFF000000u | (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) |
           GetBValue(c);
}

int s(int v)
{
    return setup_scale(v, g_setup_dpi);
}

// The height is positive, so it sets the font's cell height, scaled by s().
HFONT make_font(int n, int weight, bool underline, const wchar_t* face)
{
    return CreateFontW(s(n), 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

void delete_fonts()
{
    // Each handle is set to null after it is deleted, so a second call does nothing.
    for (HFONT* f : {&g_fonts.body, &g_fonts.title, &g_fonts.mono, &g_fonts.small, &g_fonts.address}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

void draw_text(HDC dc, HFONT font, COLORREF color, const std::wstring& text, RECT r, UINT format)
{
    // The font stays selected in dc afterwards; setup_paint restores its original font when it
    // finishes.
    SelectObject(dc, font);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

void fill(HDC dc, RECT r, COLORREF color)
{
    // A brush is created and deleted on each call.
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The logo PNG from RCDATA 102, decoded once; null while it cannot be had.
void* load_logo(const Gdip& g)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(10));
    const DWORD size = res ? SizeofResource(self, res) : 0;
    HGLOBAL loaded = res ? LoadResource(self, res) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return nullptr;
    // CreateStreamOnHGlobal needs its own movable HGLOBAL, so the resource bytes are copied into a
    // fresh block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* dst = block ? GlobalLock(block) : nullptr;
    if (!dst) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(dst, bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // With TRUE, the stream owns the block and frees it on Release. Only when the stream cannot be
    // made is the block freed here.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    void* bitmap = nullptr;
    // A nonzero GDI+ status means the decode failed. The logo then stays null and is tried again
    // on the next paint.
    if (g.bitmap_from_stream(stream, &bitmap) != 0) bitmap = nullptr;
    stream->Release();
    return bitmap;
}

void paint_logo(HDC dc, const SetupLayout& l)
{
    const Gdip* g = gdip();
    if (!g) return;
    if (!g_logo) g_logo = load_logo(*g);
    if (!g_logo) return;
    void* graphics = nullptr;
    // A GDI+ graphics object is made on the paint DC for each paint and deleted right after
    // drawing.
    if (g->from_hdc(dc, &graphics) != 0) return;
    g->interpolation(graphics, 7);  // high-quality bicubic
    g->smoothing(graphics, 2);      // high quality
    g->pixel_offset(graphics, 4);   // half
    // The logo is drawn as an l.logo square at the margin and the layout's top.
    g->draw_image(graphics, g_logo, l.margin, l.top, l.logo, l.logo);
    g->delete_graphics(graphics);
}

void paint_titles(HDC dc, const SetupLayout& l)
{
    const UINT line = DT_SINGLELINE | DT_NOPREFIX;
    const int right = l.width - l.margin;
    draw_text(dc, g_fonts.mono, kGold, L"BITCOIN SV MARKETPLACE", {l.title_x, l.top + s(4), right, l.top + s(32)},
              line);
    // In remove mode the title gains a prefix, and one word-wrapped sentence takes the place of
    // the two tagline lines in the same band, s(90) to s(142).
    const std::wstring title = g_setup.remove_mode ? std::wstring(L"Remove ") + kSetupProduct : kSetupProduct;
    draw_text(dc, g_fonts.title, kAccent, title, {l.title_x, l.top + s(28), right, l.top + s(88)}, line);
    if (g_setup.remove_mode) {
        draw_text(dc, g_fonts.body, kMuted, L"This removes the program. Listings stay on the chain.",
                  {l.title_x, l.top + s(90), right, l.top + s(142)}, DT_WORDBREAK | DT_NOPREFIX);
        return;
    }
    draw_text(dc, g_fonts.body, kMuted, L"On-chain book.", {l.title_x, l.top + s(90), right, l.top + s(116)}, line);
    draw_text(dc, g_fonts.body, kMuted, std::wstring(L"Connect a published @") + kSetupPaymailDomain + L".",
              {l.title_x, l.top + s(116), right, l.top + s(142)}, line);
}

void paint_folder_box(HDC dc, const SetupLayout& l)
{
    HPEN border = CreatePen(PS_SOLID, 1, kBorder);
    HGDIOBJ old_pen = SelectObject(dc, border);
    // The separator sits s(34) below the logo.
    const int y = l.top + l.logo + s(34);
    MoveToEx(dc, l.margin, y, nullptr);
    LineTo(dc, l.width - l.margin, y);
    const UINT line = DT_SINGLELINE | DT_NOPREFIX;
    draw_text(dc, g_fonts.mono, kAccent, g_setup.remove_mode ? L"FOLDER" : L"INSTALL FOLDER",
              {l.margin, l.box_y - s(32), s(480), l.box_y - s(8)}, line);
    RECT box = {l.margin, l.box_y, l.margin + l.box_width, l.box_y + l.box_height};
    FillRect(dc, &box, g_setup_panel);
    // NULL_BRUSH lets Rectangle draw only the outline, so the panel fill just painted stays.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(border);
    const bool rm = g_setup.remove_mode;
    // The hint is cut with an ellipsis instead of wrapping into the next row.
    draw_text(dc, g_fonts.body, rm ? kMuted : kAccent,
              rm ? L"This is the folder that will be removed." : L"Kelvo wallet required.",
              {l.margin, l.hint_y, l.width - l.margin, l.hint_y + s(26)}, line | DT_END_ELLIPSIS);
}

void draw_checkbox(HDC dc, int left, int top, bool checked, const std::wstring& label)
{
    const int b = s(22);
    // A checked box gets the raised fill and accent outline plus a three-point tick. An unchecked
    // box keeps the panel fill and border outline.
    HBRUSH brush = CreateSolidBrush(checked ? kRaised : kPanel);
    HPEN pen = CreatePen(PS_SOLID, 1, checked ? kAccent : kBorder);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    RoundRect(dc, left, top, left + b, top + b, s(5), s(5));
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
    if (checked) {
        HPEN tick = CreatePen(PS_SOLID, 3, kAccent);
        old_pen = SelectObject(dc, tick);
        MoveToEx(dc, left + s(5), top + s(12), nullptr);
        LineTo(dc, left + s(9), top + s(17));
        LineTo(dc, left + s(17), top + s(6));
        SelectObject(dc, old_pen);
        DeleteObject(tick);
    }
    // The label starts s(32) from the box and is centred vertically on the box's row.
    draw_text(dc, g_fonts.body, kText, label, {left + s(32), top - s(2), left + s(560), top + s(26)},
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void paint_checks(HDC dc, const SetupLayout& l)
{
    // The checkboxes are not drawn in remove mode, and on_click ignores their area in that mode
    // too.
    if (g_setup.remove_mode) return;
    draw_checkbox(dc, l.margin, l.checks_y, g_setup.desktop, L"Desktop shortcut");
    // The rows here and on_click's row division use the same checks_y and check_step: row 0 is
    // desktop, row 1 start menu, row 2 open when finished.
    draw_checkbox(dc, l.margin, l.checks_y + l.check_step, g_setup.start_menu, L"Start menu shortcut");
    draw_checkbox(dc, l.margin, l.checks_y + 2 * l.check_step, g_setup.open_when_finished,
                  std::wstring(L"Open ") + kSetupProduct + L" when finished");
}

// One footer address; its clickable rectangle is the drawn text's full width.
void paint_link(HDC dc, const SetupLayout& l, int top, int bottom, const wchar_t* address, RECT& clickable)
{
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    draw_text(dc, g_fonts.address, kAccent, address, {l.margin, top, l.width - l.margin, bottom}, line);
    SIZE size = {};
    // The address font that draw_text selected is still in dc, so the measured width is the drawn
    // width.
    GetTextExtentPoint32W(dc, address, static_cast<int>(std::wcslen(address)), &size);
    clickable = {l.margin, top, l.margin + size.cx, bottom};
}

void paint_footer(HDC dc, const SetupLayout& l)
{
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    const int f = l.footer_y;
    const int right = l.width - l.margin;
    draw_text(dc, g_fonts.body, kMuted, L"Windows 64-bit", {l.margin, f, right, f + s(24)}, line);
    draw_text(dc, g_fonts.body, kMuted, std::wstring(L"Version ") + kSetupVersion,
              {l.margin, f + s(22), right, f + s(46)}, line);
    // The order of the links fixes their indices: 0 is the product page and 1 the wallet page,
    // which on_click relies on.
    paint_link(dc, l, f + s(44), f + s(68), kSetupProductPage, g_links[0]);
    paint_link(dc, l, f + s(66), f + s(90), kSetupWalletPage, g_links[1]);
    draw_text(dc, g_fonts.small, kFaint, kSetupCopyright, {l.margin, f + s(88), right, f + s(114)}, line);
}

void paint_progress(HDC dc, const SetupLayout& l)
{
    RECT track = {l.margin, l.bar_y, l.width - l.margin, l.bar_y + s(10)};
    fill(dc, track, kPanel);
    // When progress is zero or less, only the empty track is drawn.
    if (g_setup.progress <= 0) return;
    RECT done = track;
    done.right = track.left + setup_progress_fill(track.right - track.left, g_setup.progress);
    fill(dc, done, kPrimary);
}

void* rounded_path(const Gdip& g, const RECT& r)
{
    void* path = nullptr;
    if (g.create_path(0, &path) != 0) return nullptr;
    // The corner diameter is twice s(8). The 0.5 offsets and the one pixel taken off the size keep
    // a 1-pixel outline inside the control's rectangle.
    const float d = 2.0f * s(8);
    const float x0 = r.left + 0.5f;
    const float y0 = r.top + 0.5f;
    // std::max keeps each side at least one diameter long, so the corner arcs never cross.
    const float w = std::max(d, static_cast<float>(r.right - r.left - 1));
    const float h = std::max(d, static_cast<float>(r.bottom - r.top - 1));
    // The four arcs run from the top-left corner clockwise, and close_figure joins the last to the
    // first. For a 120×40 rectangle with d 16: w = 119 and h = 39.
    g.add_arc(path, x0, y0, d, d, 180, 90);
    g.add_arc(path, x0 + w - d, y0, d, d, 270, 90);
    g.add_arc(path, x0 + w - d, y0 + h - d, d, d, 0, 90);
    g.add_arc(path, x0, y0 + h - d, d, d, 90, 90);
    g.close_figure(path);
    return path;
}

void draw_button_shape(HDC dc, const RECT& r, bool primary, bool hot)
{
    const Gdip* g = gdip();
    if (!g) return;
    void* graphics = nullptr;
    if (g->from_hdc(dc, &graphics) != 0) return;
    g->smoothing(graphics, 4);     // anti-alias
    g->pixel_offset(graphics, 4);  // half
    void* path = rounded_path(*g, r);
    if (path) {
        // A primary button switches between two teal faces, always with an accent outline. A
        // secondary button is panel or raised, with a border outline, or a 2-pixel accent outline
        // while hot.
        const COLORREF face = primary ? (hot ? kPrimaryHot : kPrimary) : (hot ? kRaised : kPanel);
        const COLORREF outline = (!primary && !hot) ? kBorder : kAccent;
        void* brush = nullptr;
        if (g->solid_fill(argb(face), &brush) == 0) {
            g->fill_path(graphics, brush, path);
            g->delete_brush(brush);
        }
        void* pen = nullptr;
        if (g->create_pen(argb(outline), (!primary && hot) ? 2.0f : 1.0f, 2, &pen) == 0) {
            g->draw_path(graphics, pen, path);
            g->delete_pen(pen);
        }
        g->delete_path(path);
    }
    g->delete_graphics(graphics);
}

// For example, with a client height of 40, an ascent of 20 and an internal leading of 4: h = 16
// and offset = (40 − 16) / 2 − 4 = 8, so the text's top moves down 8 pixels.
void center_edit_text()
{
    HWND edit = g_setup.edit;
    if (!edit) return;
    RECT client;
    GetClientRect(edit, &client);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    int h = tm.tmAscent - tm.tmInternalLeading;
    // The ascent less leading approximates the height of capital letters. Below 8 pixels the full
    // cell height is used instead.
    if (h < 8) h = tm.tmHeight;
    const int offset = (client.bottom - client.top - h) / 2 - tm.tmInternalLeading;
    RECT format = client;
    // A negative offset, when the edit is too short, leaves the formatting rectangle at the top.
    if (offset >= 0) format.top += offset;
    SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
}

} // namespace

// Given a window, and with no DPI change under way, this also updates g_setup_dpi from that window
// as a side effect. Otherwise the layout is built from g_setup_dpi with a zero size.
SetupLayout setup_layout(HWND window)
{
    int w = 0, h = 0;
    if (window && !g_setup_dpi_changing) {
        g_setup_dpi = setup_window_dpi(window);
        RECT r;
        if (GetClientRect(window, &r)) {
            w = r.right - r.left;
            h = r.bottom - r.top;
        }
    }
    return setup_layout_for(g_setup_dpi, w, h);
}

void setup_create_fonts()
{
    // The old fonts are deleted first. Any control still holding one must get WM_SETFONT again,
    // which give_body_font does.
    delete_fonts();
    g_fonts.body = make_font(22, FW_NORMAL, false, L"Segoe UI");
    g_fonts.title = make_font(42, FW_BOLD, false, L"Segoe UI");
    g_fonts.mono = make_font(18, FW_BOLD, false, L"Consolas");
    g_fonts.small = make_font(16, FW_NORMAL, false, L"Segoe UI");
    g_fonts.address = make_font(22, FW_NORMAL, true, L"Segoe UI");
}

HFONT setup_body_font()
{
    // This is null until setup_create_fonts has run.
    return g_fonts.body;
}

void setup_delete_drawing()
{
    const Gdip* g = gdip();
    // The logo can be disposed only while the GDI+ functions are loaded.
    if (g_logo && g) g->dispose_image(g_logo);
    g_logo = nullptr;
    delete_fonts();
    for (HBRUSH* b : {&g_setup_background, &g_setup_panel}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
}

void setup_paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // The whole client area is filled first, because WM_ERASEBKGND does no erasing.
    FillRect(dc, &client, g_setup_background);
    const SetupLayout l = setup_layout(window);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, g_fonts.body);
    paint_logo(dc, l);
    paint_titles(dc, l);
    paint_folder_box(dc, l);
    paint_checks(dc, l);
    // The footer paint also refreshes g_links, which on_click and on_set_cursor read.
    paint_footer(dc, l);
    paint_progress(dc, l);
    SelectObject(dc, old_font);
    EndPaint(window, &ps);
}

void setup_draw_button(const DRAWITEMSTRUCT* item, bool primary)
{
    // A button counts as hot while the pointer is over it, recorded in GWLP_USERDATA by
    // setup_button_proc, or while it is pressed.
    const bool hot = GetWindowLongPtrW(item->hwndItem, GWLP_USERDATA) != 0 || (item->itemState & ODS_SELECTED);
    HDC dc = item->hDC;
    FillRect(dc, &item->rcItem, g_setup_background);
    draw_button_shape(dc, item->rcItem, primary, hot);
    wchar_t caption[64] = {};
    // The caption is read into a 64-character buffer, so at most 63 characters are drawn.
    GetWindowTextW(item->hwndItem, caption, 64);
    SetBkMode(dc, TRANSPARENT);
    RECT r = item->rcItem;
    HGDIOBJ old = SelectObject(dc, g_fonts.mono);
    // BROWSE is disabled only in remove mode, where the folder cannot be changed: say so.
    const bool muted = !primary && !IsWindowEnabled(item->hwndItem);
    SetTextColor(dc, primary ? kPrimaryText : (muted ? kBorder : kAccent));
    DrawTextW(dc, caption, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

bool setup_link_at(int x, int y, int& which)
{
    for (int i = 0; i < 2; ++i) {
        const RECT& r = g_links[i];
        // Right and bottom edges are exclusive. An empty rectangle never matches, and which is
        // left unchanged on a miss.
        if (r.left < r.right && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            which = i;
            return true;
        }
    }
    return false;
}

void setup_place_folder_edit()
{
    if (!g_setup.edit || !g_setup.main) return;
    // The layout is read from g_setup.main, so this works the same when it is called from
    // on_browse or from the layout code.
    const SetupLayout l = setup_layout(g_setup.main);
    // The edit sits s(12) in from each side and 1 pixel in from top and bottom, so the frame drawn
    // by paint_folder_box stays visible around it.
    const int i = s(12);
    SetWindowPos(g_setup.edit, nullptr, l.margin + i, l.box_y + 1, l.box_width - 2 * i, l.box_height - 2,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    center_edit_text();
}

void setup_round_corners(HWND control)
{
    if (!control) return;
    RECT r;
    GetClientRect(control, &r);
    // The extra pixel on the right and bottom makes the region cover the full control, since a
    // region leaves out its right and bottom edges.
    HRGN region = CreateRoundRectRgn(0, 0, r.right + 1, r.bottom + 1, s(8), s(8));
    // Once SetWindowRgn succeeds the system owns the region; it is deleted here only if that call
    // fails.
    if (region && !SetWindowRgn(control, region, TRUE)) DeleteObject(region);
}

void setup_place_controls(HWND window, const SetupLayout& l)
{
    // The edit reads its own layout through g_setup.main; the other controls use the layout passed
    // in.
    setup_place_folder_edit();
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    HWND browse = GetDlgItem(window, kSetupBrowseId);
    HWND main_button = GetDlgItem(window, kSetupMainButtonId);
    if (browse) {
        SetWindowPos(browse, nullptr, l.browse_x, l.box_y, l.browse_width, l.box_height, flags);
        setup_round_corners(browse);
    }
    if (main_button) {
        SetWindowPos(main_button, nullptr, l.button_x, l.button_y, l.button_width, l.button_height, flags);
        setup_round_corners(main_button);
    }
    if (g_setup.status_label) {
        SetWindowPos(g_setup.status_label, nullptr, l.margin, l.status_y, l.width - 2 * l.margin, s(26), flags);
    }
}

LRESULT CALLBACK setup_edit_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    // Enter is dropped both as a key and as a carriage-return or line-feed character, so the
    // multiline edit never gains a second line.
    if ((message == WM_KEYDOWN && wp == VK_RETURN) || (message == WM_CHAR && (wp == 13 || wp == 10))) return 0;
    const LRESULT r = CallWindowProcW(g_edit_prev, window, message, wp, lp);
    // The text is centred again after the original procedure has applied the new size or font.
    if (message == WM_SIZE || message == WM_SETFONT) center_edit_text();
    return r;
}

LRESULT CALLBACK setup_button_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, g_setup_background);
        return 1;
    }
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return 1;
    case WM_MOUSEMOVE: {
        // The hot flag is set only on the first move over the button, so the button repaints once
        // on entry rather than on every move.
        if (GetWindowLongPtrW(window, GWLP_USERDATA) == 0) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 1);
            InvalidateRect(window, nullptr, FALSE);
        }
        // The leave request is renewed on every move, and WM_MOUSELEAVE arrives once the pointer
        // goes.
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, window, 0};
        TrackMouseEvent(&t);
        const LRESULT r = CallWindowProcW(g_button_prev, window, message, wp, lp);
        // The hand cursor is set again after the original procedure has handled the message.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return r;
    }
    case WM_MOUSELEAVE:
        // Clearing the flag and repainting restores the button's resting look; the message then
        // goes on to the original procedure.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        const LRESULT r = CallWindowProcW(g_button_prev, window, message, wp, lp);
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return r;
    }
    default:
        break;
    }
    return CallWindowProcW(g_button_prev, window, message, wp, lp);
}

void setup_subclass_edit(HWND edit)
{
    // The edit's original procedure is kept so that setup_edit_proc can pass on every message it
    // does not drop.
    g_edit_prev = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&setup_edit_proc)));
}

void setup_subclass_button(HWND button)
{
    WNDPROC prev = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&setup_button_proc)));
    // Only the first button's original procedure is kept; both buttons share it.
    if (!g_button_prev) g_button_prev = prev;
}
