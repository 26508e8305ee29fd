/*
 * Table-driven tests of the update-page helpers. parse_product_page_version finds the announced
 * version in HTML, and parse_version_thousandths turns a version string into integer thousandths.
 * ui_version_text and ui_version_label format that value for display, and curl_append_capped
 * collects the body under a cap. -1 always means no version.
 */
#include "ui/model/update_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PageCase {
    std::string body;
    int version;
};

TEST(UiUpdatePage, FindsTheAnnouncedVersion)
{
    // Matching ignores case and skips &nbsp; entities and tags. "1.2.3" keeps two parts (1200),
    // and a bare "7" is 7 thousandths. A later Version with no number gives -1 even after a valid
    // one. 1001.5 exceeds the 1000000 limit.
    const PageCase cases[] = {
        {"<p>Current Build: Version 0.004</p>", 4},
        {"<p>CURRENT BUILD - VERSION 0.004</p>", 4},
        {"<nav>Version 1.0</nav><main>current build, version: 0.003</main>", 3},
        {"<main>news</main><footer>Version 2</footer>", 2},
        {"version&nbsp;0.010", 10},
        {"version&#160;0.010", 10},
        {"version&NBSP;0.010", 10},
        {"version <b>0.010</b>", 10},
        {"version=\t 1.2.3", 1200},
        {"Version 7", 7},
        {"Version: none", -1},
        {"no such word here 1.0", -1},
        {"", -1},
        {"version", -1},
        {"Version 1.0 then Version x", -1},
        {"Version 1001.5", -1},
        {"Version 1000", 1000},
        {"Version 99999999999999999999", -1},
        {"Version 1" + std::string(400, '0') + ".5", -1},
    };
    // Streaming the body names the failing case.
    for (const auto& c : cases) EXPECT_EQ(parse_product_page_version(c.body), c.version) << c.body;
}

TEST(UiUpdatePage, ScansOnlyTheKeptTail)
{
    const std::string filler(ui_update_scan_tail, 'x');
    // The version in the cut head is not seen; one in the kept tail is.
    EXPECT_EQ(parse_product_page_version("Version 0.009 " + filler), -1);
    EXPECT_EQ(parse_product_page_version(filler + "Version 0.009"), 9);
    // This is 13 + tail - 5 = tail + 8 characters. The kept tail loses "Version " and starts at
    // "0.009", so no word precedes the number.
    const std::string cut_word = "Version 0.009" + std::string(ui_update_scan_tail - 5, 'y');
    EXPECT_EQ(parse_product_page_version(cut_word), -1);
}

struct NumberCase {
    const char* text;
    int thousandths;
};

TEST(UiUpdatePage, ReadsVersionNumbers)
{
    // Fractions round half up at the third place (0.0004 → 0, 0.0005 → 1). Signs, inf, nan and
    // exponents are rejected. 2147483648, one past the int range, gives -1, and values above
    // 1000000 also give -1.
    const NumberCase cases[] = {
        {"1.5", 1500},   {"0.003", 3},        {"1.2.3", 1200},       {"7", 7},     {" \t7\r\n", 7},
        {"", -1},        {"  ", -1},          {"abc", -1},           {"-1", -1},   {"-0.5", -1},
        {"1000", 1000},  {"1000.0", 1000000}, {"1000.001", -1},      {"1000001", -1},
        {"99999999999999999999", -1},         {"inf.", -1},          {"nan.", -1}, {"1e999.", -1},
        {"2147483648", -1},                   {"0.0004", 0},         {"0.0005", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_thousandths(c.text), c.thousandths) << c.text;
}

TEST(UiUpdatePage, VersionTexts)
{
    EXPECT_EQ(ui_version_text(3), "0.003");
    EXPECT_EQ(ui_version_text(1500), "1.500");
    // -1 falls back to the program's own 0.003.
    EXPECT_EQ(ui_version_text(-1), "0.003");
    EXPECT_EQ(ui_version_label(false, "https://p.test/zelmar-tovani/"), "Version 0.003");
    // When an update exists, the label shows the page address instead of the version.
    EXPECT_EQ(ui_version_label(true, "https://p.test/zelmar-tovani/"),
              "Update available, https://p.test/zelmar-tovani/");
}

TEST(UiUpdatePage, CapsTheBodyJustPastTheLimit)
{
    std::string body;
    std::vector<char> chunk(100000, 'a');
    // Each chunk is fully taken, and four of them fill the 400000-byte cap exactly.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(curl_append_capped(chunk.data(), 1, chunk.size(), &body), chunk.size());
    EXPECT_EQ(body.size(), ui_update_body_cap);
    char one = 'b';
    // Returning fewer bytes than offered makes libcurl abort the transfer. The extra byte still
    // lands in the body, leaving it one past the cap so the caller can tell it was too big.
    EXPECT_EQ(curl_append_capped(&one, 1, 1, &body), 0u);
    EXPECT_EQ(body.size(), ui_update_body_cap + 1);
    std::string small;
    // The count taken is size × nmemb, so 10 × 5 = 50.
    EXPECT_EQ(curl_append_capped(chunk.data(), 10, 5, &small), 50u);
}

}  // namespace
