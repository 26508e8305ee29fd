/*
 * Keeps four built-in themes of twelve colour slots each, plus the one in use. ui_set_theme copies
 * a palette into ui_live_palette, which ui_pal reads by slot. Every index passes through
 * clamp_index, so an index out of range falls back to the first theme. The choice is saved as a
 * JSON object with a "theme" name in ui.json; ui_load_theme applies it only when it parses.
 * blend_color mixes two packed colours byte by byte.
 */
#include "ui/model/theme.h"

#include "base/data_dir.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace {

// name is the key written to and matched in ui.json; display is the text shown to the user. Each
// hex value goes through ui_rgb_hex to give one palette slot.
struct ThemeEntry {
    const char* name;
    const char* display;
    uint32_t hex[12];
};

const ThemeEntry themes[ui_theme_count] = {
    {"gold-blue", "Gold-Blue",
     {0x06080e, 0x0a0e16, 0x243448, 0xece4cc, 0x788898, 0xd4af37, 0x0e121a, 0x161c28, 0x283040, 0x080a10,
      0xf8ecc8, 0x040812}},
    {"forest", "Forest",
     {0x080808, 0x0a0c0a, 0x204e30, 0xe2e8e2, 0x6e8c76, 0x2e8c3e, 0x1c201c, 0x283028, 0x485848, 0x0c0e0c,
      0xffffff, 0x0e1610}},
    {"rose", "Rose",
     {0x12080c, 0x1c0c12, 0x8c3452, 0xf6e4ea, 0xa86c80, 0xc44876, 0x2a121c, 0x3a1a26, 0x6e3048, 0x10080c,
      0xfff5f8, 0x240c16}},
    {"gold", "Gold",
     {0x0c0a04, 0x161208, 0xa88424, 0xf6ecc8, 0xa89048, 0xc9a227, 0x241c0a, 0x342a0e, 0x78601c, 0x0e0c04,
      0xfff8dc, 0x1c1608}},
};

UiThemePalette palette_of(const ThemeEntry& entry)
{
    UiThemePalette p;
    for (int i = 0; i < 12; ++i) p.c[i] = ui_rgb_hex(entry.hex[i]);
    return p;
}

struct BuiltPalettes {
    UiThemePalette p[ui_theme_count];
    BuiltPalettes()
    {
        for (int i = 0; i < ui_theme_count; ++i) p[i] = palette_of(themes[i]);
    }
};

// The function-local static builds every palette once, on first use.
const BuiltPalettes& built()
{
    static const BuiltPalettes palettes;
    return palettes;
}

int clamp_index(int index)
{
    return index >= 0 && index < ui_theme_count ? index : 0;
}

// Linear mix of one byte: t 0 gives a and t 255 gives b. For ca 0, cb 255 and t 128: (128*255 +
// 127*0)/255 = 128.
int mix_channel(uint32_t a, uint32_t b, int shift, int t)
{
    const int ca = static_cast<int>((a >> shift) & 0xff);
    const int cb = static_cast<int>((b >> shift) & 0xff);
    const int v = (t * cb + (255 - t) * ca) / 255;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

// Set before any window exists, so that the first paint already has a theme.
UiThemePalette ui_live_palette = palette_of(themes[0]);
// Kept next to ui_live_palette so that ui_save_theme can write the current choice by name.
int ui_theme_index = 0;

const UiThemePalette& ui_theme_palette(int index)
{
    return built().p[clamp_index(index)];
}

const char* ui_theme_name(int index)
{
    return themes[clamp_index(index)].name;
}

const char* ui_theme_display_name(int index)
{
    return themes[clamp_index(index)].display;
}

int ui_theme_index_of(const std::string& name)
{
    // The search starts at 1 because 0 is the fallback anyway: an unknown name and the first
    // theme's name both give 0.
    for (int i = 1; i < ui_theme_count; ++i) {
        if (name == themes[i].name) return i;
    }
    return 0;
}

void ui_set_theme(int index)
{
    ui_theme_index = clamp_index(index);
    ui_live_palette = ui_theme_palette(ui_theme_index);
}

uint32_t ui_pal(int slot)
{
    // A slot outside 0..11 reads as 0 instead of indexing past the palette.
    return slot >= 0 && slot < 12 ? ui_live_palette.c[slot] : 0;
}

uint32_t blend_color(uint32_t a, uint32_t b, int t)
{
    t = t < 0 ? 0 : (t > 255 ? 255 : t);
    const int r = mix_channel(a, b, 0, t);
    const int g = mix_channel(a, b, 8, t);
    const int bl = mix_channel(a, b, 16, t);
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(bl) << 16);
}

// Text that does not parse, or parses to something other than an object, or a "theme" that is not
// a string, gives false and leaves index alone. A missing "theme" gives theme 0, and an unknown
// name also gives 0.
bool ui_theme_from_json(const std::string& text, int& index)
{
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    if (!doc.is_object()) return false;
    auto it = doc.find("theme");
    if (it == doc.end()) {
        index = 0;
        return true;
    }
    if (!it->is_string()) return false;
    index = ui_theme_index_of(it->get<std::string>());
    return true;
}

std::string ui_theme_json(int index)
{
    nlohmann::json doc = {{"theme", ui_theme_name(index)}};
    // dump(2) indents the file by two spaces.
    return doc.dump(2);
}

std::string ui_json_path()
{
    // Creates the folder on each call, so both reading and writing can assume it is there.
    const std::string folder = ov_base_dir() + ov_platform_sep() + "tovani";
    ov_platform_create_dirs(folder);
    return folder + ov_platform_sep() + "ui.json";
}

void ui_load_theme()
{
    std::ifstream in(ui_json_path(), std::ios::binary);
    // With no file, or a file that fails ui_theme_from_json, the current theme stays.
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int index = 0;
    if (ui_theme_from_json(text, index)) ui_set_theme(index);
}

void ui_save_theme()
{
    // trunc replaces any earlier contents with just the current choice.
    std::ofstream out(ui_json_path(), std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << ui_theme_json(ui_theme_index);
}
