/*
 * Checks how a listing row picks its thumbnail key, how content is recognised as JSON from its
 * type and bytes, and how the icon member is read from JSON bytes.
 */
#include "ui/model/thumbnail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UiThumbnail, KeyIsTheIconElseTheOrigin)
{
    TovaniListingRow r;
    // With both fields empty the key is empty; the icon wins over the origin once both are set.
    EXPECT_EQ(ui_thumbnail_key(r), "");
    r.origin = "o_0";
    EXPECT_EQ(ui_thumbnail_key(r), "o_0");
    r.icon = "i_0";
    EXPECT_EQ(ui_thumbnail_key(r), "i_0");
}

TEST(UiThumbnail, TellsJsonContent)
{
    const struct {
        const char* type;
        const char* bytes;
        bool json;
    } cases[] = {
        {"application/bsv-20", "x", true}, {"application/json", "", true}, {"", "{}x", true},
        {"", "{}", false},                 {"image/png", "{\"a\":1}", true}, {"image/png", "\x89PNG", false},
        {"text/plain", "[1,2]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ui_content_is_json(c.type, c.bytes), c.json) << c.type << " " << c.bytes;
}

TEST(UiThumbnail, ReadsTheIconMember)
{
    const struct {
        const char* bytes;
        bool ok;
        const char* key;
    } cases[] = {
        {"{\"p\":\"bsv-20\",\"icon\":\"abc_0\"}", true, "abc_0"},
        {"{\"icon\":7}", false, ""},
        {"{\"name\":\"x\"}", false, ""},
        {"[\"icon\"]", false, ""},
        {"{\"icon\":", false, ""},
    };
    for (const auto& c : cases) {
        std::string key;
        EXPECT_EQ(ui_json_icon_key(c.bytes, key), c.ok) << c.bytes;
        EXPECT_EQ(key, c.key) << c.bytes;
    }
}

}  // namespace
