/*
 * Checks the UI text helpers: trimming, finding a 64-character hex run, spotting error texts,
 * splitting status lines into text and animation, formatting dates and building transaction page
 * links. Each test is table-driven and streams the input as failure context. The date test sets
 * the C library's time zone to UTC through a guard object, so results do not depend on the host's
 * zone.
 */
#include "ui/model/texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The first half is lowercase and the second uppercase, so every test that uses it also checks
// that either case is accepted.
const std::string hex64 = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

TEST(UiTexts, TrimsBlanksTabsAndLineEnds)
{
    // Leading blanks and tabs go, but a leading line feed stays ("\nx"). Trailing CR and LF are
    // stripped along with blanks, and an all-blank input becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"  a b \t\r\n", "a b"}, {"\t x", "x"}, {" \t \t", ""}, {"", ""}, {"\nx", "\nx"}, {"x\r\n\r\n", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui_trim(c.first), c.second) << c.first;
    // The 16-bit variant trims the same way and leaves a non-ASCII letter untouched.
    EXPECT_EQ(ui_trim16(u" \tk\u00e9y \r\n"), u"k\u00e9y");
}

TEST(UiTexts, FindsTheFirstHex64Run)
{
    // A longer run still yields only its first 64 characters, and a 63-character run yields
    // nothing.
    const std::string run70 = hex64 + "abcdef";
    const std::string run63 = hex64.substr(0, 63);
    // After a run that is too short, the search goes on to a later full run. A non-hex letter in
    // front leaves only 63 hex characters, so nothing is found.
    const std::pair<std::string, std::string> cases[] = {
        {"success: " + hex64, hex64},
        {"txid " + run70 + " done", hex64},
        {"short " + run63 + " x", ""},
        {run63 + "-" + hex64, hex64},
        {"", ""},
        {"g" + hex64.substr(1), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(first_hex64_run(c.first), c.second) << c.first;
}

TEST(UiTexts, TellsErrorTexts)
{
    // A text counts as an error when "error" in any case opens it after blanks or tabs. A leading
    // line feed, a later mention or a cut-off word does not count.
    const std::pair<const char*, bool> cases[] = {
        {"error: no coins", true}, {"Error", true}, {"ERROR!", true}, {"errors happened", true},
        {" \t error: x", true},    {"erro", false}, {"an error", false}, {"", false}, {"\nerror", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_error_text(c.first), c.second) << c.first;
}

struct StatusCase {
    const char* in;
    const char* text;
    bool animated;
};

TEST(UiTexts, NormalisesStatusLines)
{
    // All trailing dots are dropped from the text. The line is animated only when three or more
    // dots trailed, so "..." and "Saving...." animate but "Wait.." does not.
    const StatusCase cases[] = {
        {"Loading the book (QX, then WhatsOnChain if needed)...", "Loading the book (QX, then WhatsOnChain if needed)",
         true},
        {"Done.", "Done", false},
        {"Wait..", "Wait", false},
        {"...", "", true},
        {"..", "", false},
        {"Saving....", "Saving", true},
        {"plain", "plain", false},
    };
    for (const auto& c : cases) {
        const UiStatusLine line = ui_status_line(c.in);
        EXPECT_EQ(line.text, c.text) << c.in;
        EXPECT_EQ(line.animated, c.animated) << c.in;
    }
    // The suffix cycles with period four: 0 to 3 give zero to three dots, and 4 starts over with
    // none.
    const char* suffixes[] = {"", ".", "..", "...", ""};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ui_status_suffix(i), suffixes[i]) << i;
}

// The C library reads its own copy of the environment (on Windows too), so the zone is set
// through it and read again on both ends.
void set_zone(const char* tz)
{
#ifdef _WIN32
    // Setting an empty value removes the variable with _putenv_s, matching unsetenv on the other
    // branch.
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
#else
    if (tz) {
        setenv("TZ", tz, 1);
    } else {
        unsetenv("TZ");
    }
    // tzset makes the C library reread TZ, so later local-time conversions see the new zone.
    tzset();
#endif
}

// Fixes the C library's zone to UTC for the date cases.
struct FixedZone {
    // was_set tells an unset TZ apart from an empty one, so the destructor restores exactly what
    // was there.
    bool was_set = false;
    std::string old;
    FixedZone()
    {
        const char* v = std::getenv("TZ");
        was_set = v != nullptr;
        if (v) old = v;
        set_zone("UTC0");
    }
    ~FixedZone() { set_zone(was_set ? old.c_str() : nullptr); }
};

TEST(UiTexts, FormatsLocalDates)
{
    FixedZone zone;
    // Zero, negative and far-out-of-range times all give "-". 1735689599 is one second before 2025
    // begins in UTC, so it checks the day boundary.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "-"},
        {-5, "-"},
        {int64_t{1} << 62, "-"},
        {1, "1970-01-01"},
        {1700000000, "2023-11-14"},
        {1735689599, "2024-12-31"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui_date_text(c.first), c.second) << c.first;
}

TEST(UiTexts, BuildsExplorerPagesOnlyForTxids)
{
    // The link carries the txid in lowercase even when the input was mixed case.
    const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    EXPECT_EQ(ui_tx_page_url(hex64, "https://x.test"), "https://x.test/tx/" + lower);
    // Only an exact 64-character hex string gets a link; 63 or 65 characters, or any non-hex
    // character, give an empty string.
    EXPECT_EQ(ui_tx_page_url(hex64.substr(1), "https://x.test"), "");
    EXPECT_EQ(ui_tx_page_url(hex64 + "0", "https://x.test"), "");
    EXPECT_EQ(ui_tx_page_url("z" + hex64.substr(1), "https://x.test"), "");
    EXPECT_EQ(ui_tx_page_url("&" + hex64.substr(1), "https://x.test"), "");
}

}  // namespace
