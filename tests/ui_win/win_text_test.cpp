/*
 * Checks the Win32 text helpers: conversion between UTF-8 and UTF-16 in both directions, trimming,
 * error-text and amount parsing, the clipboard, and opening transaction ids. The two opener tests
 * go through the platform's seams instead of a browser. One is a recorder callback, the other the
 * ZT_URL_LOG environment variable. Each test clears its seam before its checks run.
 */
#include "ui/win_text.h"

#include "platform/platform.h"
#include "platform/test_seams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(UiWinText, Utf8ToUtf16)
{
    EXPECT_EQ(utf8_to_wide(""), L"");
    EXPECT_EQ(utf8_to_wide("abc"), L"abc");
    EXPECT_EQ(utf8_to_wide("\xc3\xa9\xe2\x82\xac"), L"\u00e9\u20ac");
    // A code point above the BMP becomes a surrogate pair, so the expected value is built from two
    // UTF-16 units.
    EXPECT_EQ(utf8_to_wide("\xf0\x9f\x98\x80"), std::wstring(L"\xd83d\xde00"));
    // Both sides are built with explicit lengths, so an embedded NUL must be converted and must
    // not end the input.
    EXPECT_EQ(utf8_to_wide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    // An invalid byte, or a sequence cut off at the end, becomes one U+FFFD while the characters
    // around it are kept.
    EXPECT_EQ(utf8_to_wide("a\xff" "b"), L"a\ufffdb");
    EXPECT_EQ(utf8_to_wide("\xc3"), L"\ufffd");
}

TEST(UiWinText, RoundTrips)
{
    const std::string texts[] = {"plain", "\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 x",
                                 std::string("nul\0inside", 10)};
    // Every text, the one with an embedded NUL included, must come back unchanged after converting
    // to UTF-16 and back.
    for (const auto& t : texts) EXPECT_EQ(wide_to_utf8(utf8_to_wide(t)), t);
    EXPECT_EQ(wide_to_utf8(L""), "");
}

TEST(UiWinText, WideHelpers)
{
    EXPECT_EQ(trim_wide(L" \t\u00e9 \r\n"), L"\u00e9");
    EXPECT_TRUE(is_error_text(std::wstring(L"  Error: x")));
    EXPECT_FALSE(is_error_text(std::wstring(L"\u00e9rror")));
    // -150000000 satoshis formats with eight decimals and keeps its sign, and 0.5 parses to
    // 50000000.
    EXPECT_EQ(format_bsv_w(-150000000), L"-1.50000000");
    int64_t sats = 0;
    EXPECT_TRUE(parse_bsv_amount(std::wstring(L"0.5"), sats));
    EXPECT_EQ(sats, 50000000);
    EXPECT_FALSE(parse_bsv_amount(std::wstring(L"\uff11"), sats));  // a fullwidth digit is no digit
}

TEST(UiWinText, ClipboardRoundTrip)
{
    const std::wstring text = std::wstring(L"paymail@example.test \u00e9 ") + L"\xd83d\xde00";
    ASSERT_TRUE(ui_copy_to_clipboard(nullptr, text));
    EXPECT_EQ(ui_clipboard_text(nullptr), text);
    // Copying an empty text must replace the earlier content, not leave it in place.
    ASSERT_TRUE(ui_copy_to_clipboard(nullptr, L""));
    EXPECT_EQ(ui_clipboard_text(nullptr), L"");
}

std::vector<std::string> opened;

void record(const std::string& url)
{
    opened.push_back(url);
}

TEST(UiWinText, OpensOnlyTxidsThroughTheOpener)
{
    opened.clear();
    // From here on, URLs go to record and not to a browser. The seam is reset before the
    // assertions run.
    ov_platform_record_urls_for_test(record);
    const std::string txid = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
    const std::string txid_lower = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
    EXPECT_TRUE(ui_open_tx(txid));
    // Only exactly 64 hex characters are opened, so the id one short, the one too long and the
    // non-hex one record nothing. The mixed-case id comes out lowercased.
    EXPECT_FALSE(ui_open_tx(txid.substr(1)));
    EXPECT_FALSE(ui_open_tx(txid + "0"));
    EXPECT_FALSE(ui_open_tx("zz" + txid.substr(2)));
    ov_platform_record_urls_for_test(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://whatsonchain.com/tx/" + txid_lower);
}

// The whole program's recorder: each address appended to the ZT_URL_LOG file, no browser.
TEST(UiWinText, UrlLogRecordsInsteadOfOpening)
{
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring log = std::wstring(tmp) + L"zt-url-log.txt";
    // The log is deleted first, so the lines read back come only from this test.
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"ZT_URL_LOG", log.c_str());
    const std::string txid(64, 'b');
    EXPECT_TRUE(ui_open_tx(txid));
    EXPECT_TRUE(ui_open_tx(txid));
    EXPECT_FALSE(ov_platform_open_url("http://example.com/"));  // refused before any recording
    SetEnvironmentVariableW(L"ZT_URL_LOG", nullptr);
    std::ifstream in(log.c_str(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "https://whatsonchain.com/tx/" + txid + "\n";
    EXPECT_EQ(text, line + line);
    in.close();
    DeleteFileW(log.c_str());
}

}  // namespace
