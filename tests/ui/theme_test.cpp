/*
 * Checks colour blending, the fixed theme palettes, reading the theme name from JSON, and saving
 * and loading the theme file. ui_theme_index and ui_live_palette are global, so every test that
 * changes the theme holds a ThemeGuard. The guard resets to theme 0 on exit, and tests that read
 * the live palette rely on that reset. The file tests create a ScopedAppData before touching
 * ui_json_path.
 */
#include "ui/model/theme.h"

#include "support/scoped_appdata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_all(const std::string& path)
{
    // The file is read in binary, so its line ends are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct ThemeGuard {
    ~ThemeGuard() { ui_set_theme(0); }
};

TEST(UiTheme, BlendsPerChannel)
{
    // Blending goes channel by channel with a 0 to 255 weight. Black to white at 128 gives 0x80 in
    // each channel, weight 0 keeps the first colour and 255 gives the second.
    EXPECT_EQ(blend_color(ui_rgb_hex(0x000000), ui_rgb_hex(0xffffff), 128), ui_rgb_hex(0x808080));
    EXPECT_EQ(blend_color(ui_rgb_hex(0x040812), ui_rgb_hex(0xd4af37), 55), ui_rgb_hex(0x302c19));
    EXPECT_EQ(blend_color(0x00123456, 0x00abcdef, 0), 0x00123456u);
    EXPECT_EQ(blend_color(0x00123456, 0x00abcdef, 255), 0x00abcdefu);
    // The top byte of the result is always cleared, even when both inputs set it.
    EXPECT_EQ(blend_color(0xff123456, 0xff123456, 255) >> 24, 0u);
}

struct SpotCheck {
    int index;
    int slot;
    uint32_t rrggbb;
};

TEST(UiTheme, PalettesHoldTheirColours)
{
    const SpotCheck checks[] = {
        {0, 0, 0x06080e}, {0, 5, 0xd4af37}, {0, 11, 0x040812}, {1, 2, 0x204e30}, {1, 10, 0xffffff},
        {2, 5, 0xc44876}, {2, 7, 0x3a1a26}, {3, 3, 0xf6ecc8}, {3, 11, 0x1c1608}, {3, 8, 0x78601c},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(ui_theme_palette(c.index).c[c.slot], ui_rgb_hex(c.rrggbb)) << c.index << "/" << c.slot;
    }
    EXPECT_STREQ(ui_theme_name(2), "rose");
    EXPECT_STREQ(ui_theme_display_name(0), "Gold-Blue");
    // The live palette starts on theme 0, whose slot 5 holds this same accent.
    EXPECT_EQ(ui_live_palette.c[ui_slot_accent], ui_rgb_hex(0xd4af37));
}

struct JsonCase {
    const char* text;
    bool changes;
    int index;
};

TEST(UiTheme, ReadsTheThemeFromJson)
{
    // A missing key, an unknown name or a wrongly cased name returns true with index 0. A
    // non-string theme, a non-object, or text that does not parse returns false and leaves index
    // at -1.
    const JsonCase cases[] = {
        {"{}", true, 0},
        {"{\"theme\":\"forest\"}", true, 1},
        {"{\"theme\":\"rose\",\"other\":1}", true, 2},
        {"{\"theme\":\"gold\"}", true, 3},
        {"{\"theme\":\"gold-blue\"}", true, 0},
        {"{\"theme\":\"Forest\"}", true, 0},
        {"{\"theme\":\"\"}", true, 0},
        {"{\"theme\":2}", false, -1},
        {"[\"forest\"]", false, -1},
        {"{\"theme\":\"forest\"", false, -1},
        {"", false, -1},
    };
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_EQ(ui_theme_from_json(c.text, index), c.changes) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}

TEST(UiTheme, WritesTheExactFile)
{
    ScopedAppData appdata;
    ThemeGuard guard;
    ui_set_theme(1);
    ui_save_theme();
    // The file is written with a two-space indent and no trailing newline.
    EXPECT_EQ(read_all(ui_json_path()), "{\n  \"theme\": \"forest\"\n}");
    // Switching back to 0 first makes the load the only thing that can restore theme 1 and its
    // accent.
    ui_set_theme(0);
    ui_load_theme();
    EXPECT_EQ(ui_theme_index, 1);
    EXPECT_EQ(ui_live_palette.c[ui_slot_accent], ui_rgb_hex(0x2e8c3e));
}

TEST(UiTheme, LoadKeepsThePaletteOnBadFiles)
{
    ScopedAppData appdata;
    ThemeGuard guard;
    ui_set_theme(3);
    // A missing file leaves the current theme in place.
    ui_load_theme();  // no file yet
    EXPECT_EQ(ui_theme_index, 3);
    const char* keep[] = {"{\"theme\":7}", "not json", "[]"};
    for (const char* bytes : keep) {
        write_all(ui_json_path(), bytes);
        ui_load_theme();
        EXPECT_EQ(ui_theme_index, 3) << bytes;
        EXPECT_EQ(ui_live_palette.c[0], ui_theme_palette(3).c[0]) << bytes;
    }
    // An empty object resets to theme 0, unlike the files above that fail to parse.
    write_all(ui_json_path(), "{}");
    ui_load_theme();
    EXPECT_EQ(ui_theme_index, 0);
}

}  // namespace
