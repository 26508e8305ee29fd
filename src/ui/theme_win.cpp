/*
 * Turns the live palette into Win32 objects: four shared GDI brushes that the control-colour
 * handlers return, DWM title-bar attributes on a window, and a list view's colours.
 * ui_make_theme_brushes deletes the old brushes before it makes new ones, so a brush handle read
 * before a switch must not be used after it.
 */
#include "ui/theme_win.h"

#include "ui/model/theme.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <uxtheme.h>

// mingw-w64's dwmapi.h stops before the attributes of Windows 10 and 11.
namespace {
constexpr DWORD attr_dark_mode = 20;     // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD attr_border_color = 34;  // DWMWA_BORDER_COLOR
constexpr DWORD attr_caption_color = 35; // DWMWA_CAPTION_COLOR
constexpr DWORD attr_text_color = 36;    // DWMWA_TEXT_COLOR

void drop(HBRUSH& brush)
{
    if (brush) DeleteObject(brush);
    // Nulling the handle lets ui_make_theme_brushes and ui_delete_theme_brushes run in any order,
    // or repeatedly, without deleting a brush twice.
    brush = nullptr;
}

void set_color_attr(HWND window, DWORD attr, COLORREF color)
{
    // DWM reads the COLORREF through the pointer and its size; the returned HRESULT is ignored.
    DwmSetWindowAttribute(window, attr, &color, sizeof color);
}
}  // namespace

HBRUSH ui_brush_window = nullptr;
HBRUSH ui_brush_panel = nullptr;
HBRUSH ui_brush_caption = nullptr;
HBRUSH ui_brush_band = nullptr;

void ui_delete_theme_brushes()
{
    drop(ui_brush_window);
    drop(ui_brush_panel);
    drop(ui_brush_caption);
    drop(ui_brush_band);
}

void ui_make_theme_brushes()
{
    ui_delete_theme_brushes();
    ui_brush_window = CreateSolidBrush(ui_pal(ui_slot_window));
    ui_brush_panel = CreateSolidBrush(ui_pal(ui_slot_panel));
    ui_brush_caption = CreateSolidBrush(ui_pal(ui_slot_caption));
    ui_brush_band = CreateSolidBrush(ui_band_color);
}

void ui_apply_dark_title(HWND window)
{
    if (!window) return;
    BOOL dark = TRUE;
    DwmSetWindowAttribute(window, attr_dark_mode, &dark, sizeof dark);
    set_color_attr(window, attr_caption_color, ui_pal(ui_slot_caption));
    set_color_attr(window, attr_border_color, ui_pal(ui_slot_border));
    set_color_attr(window, attr_text_color, ui_pal(ui_slot_text));
}

void ui_apply_list_colors(HWND list)
{
    if (!list) return;
    // Empty theme names turn off the list's visual style before its colours are set.
    SetWindowTheme(list, L"", L"");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ui_pal(ui_slot_panel)));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ui_pal(ui_slot_panel)));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ui_pal(ui_slot_text)));
    SendMessageW(list, LVM_SETOUTLINECOLOR, 0, static_cast<LPARAM>(ui_pal(ui_slot_border)));
    // The header is a separate child window, so it needs its own unthemed drawing and its own
    // invalidation.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (header) {
        SetWindowTheme(header, L"", L"");
        InvalidateRect(header, nullptr, TRUE);
    }
    InvalidateRect(list, nullptr, TRUE);
}
