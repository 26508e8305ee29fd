// The four dark colour themes, the live palette every drawing routine reads, the colour mixer
// and the theme file tovani/ui.json. Colours are COLORREF values (0x00BBGGRR) kept as
// uint32_t so that this half builds without windows.h. Window thread only.
#pragma once

#include <cstdint>
#include <string>

enum UiPaletteSlot {
    ui_slot_window = 0,
    ui_slot_panel = 1,
    ui_slot_border = 2,
    ui_slot_text = 3,
    ui_slot_dim = 4,
    ui_slot_accent = 5,
    ui_slot_tile = 6,
    ui_slot_spare = 7,
    ui_slot_button_top = 8,
    ui_slot_button_bottom = 9,
    ui_slot_button_text = 10,
    ui_slot_caption = 11,
};

struct UiThemePalette {
    uint32_t c[12] = {};
};

constexpr int ui_theme_count = 4;
// The banner band's colour in every theme (#040812).
constexpr uint32_t ui_band_color = 0x00120804;

// The built-in palette of index 0..3 (gold-blue, forest, rose, gold); index 0 outside that.
const UiThemePalette& ui_theme_palette(int index);
// The ui.json name ("gold-blue" ...) and the Settings window's name ("Gold-Blue" ...);
// index 0's names outside 0..3.
const char* ui_theme_name(int index);
const char* ui_theme_display_name(int index);
// Index of an exact (case-sensitive) name; 0 for any other text.
int ui_theme_index_of(const std::string& name);

// The live palette and its index: gold-blue until a theme is loaded or chosen.
extern UiThemePalette ui_live_palette;
extern int ui_theme_index;
// Makes index the live theme (0 outside 0..3).
void ui_set_theme(int index);
// Live palette slot.
uint32_t ui_pal(int slot);

// #RRGGBB as a COLORREF.
constexpr uint32_t ui_rgb_hex(uint32_t rrggbb)
{
    return ((rrggbb >> 16) & 0xff) | (rrggbb & 0xff00) | ((rrggbb & 0xff) << 16);
}
// Per channel (t*b + (255-t)*a) / 255, t in 0..255 (clamped); top byte 0.
uint32_t blend_color(uint32_t a, uint32_t b, int t);

// The theme a ui.json text selects: true with the index when it is an object whose "theme"
// is a text (or missing: index 0); false (leave the theme alone) when it is malformed, not an
// object, or "theme" is not a text.
bool ui_theme_from_json(const std::string& text, int& index);
// The file's exact bytes for index: {"theme": name} indented by 2, no trailing newline.
std::string ui_theme_json(int index);
// The data folder's tovani/ui.json (the folder is created, errors ignored).
std::string ui_json_path();
// Reads ui.json and makes its theme live; a missing or malformed file changes nothing.
void ui_load_theme();
// Writes the live theme's name to ui.json; a file that cannot be written is skipped.
void ui_save_theme();
