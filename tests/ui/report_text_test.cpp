// The Report window's text and sender checks.
#include "ui/model/report_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(ReportText, LimitsAndTrimming)
{
    struct Case {
        const char* name;
        std::u16string text;
        bool ok;
        size_t bytes;
    };
    // The limits apply to UTF-8 bytes after blanks, tabs and line breaks are trimmed. 666
    // three-byte characters make 1998 bytes and pass, while 1000 make 3000 and fail. The last case
    // reads only 2199 units: trimming the 2100 blanks leaves 99 of the 200 b's.
    const Case cases[] = {
        {"empty", u"", false, 0},
        {"blanks and line breaks only", u" \t\r\n \r\n", false, 0},
        {"trimmed at both ends", u"\r\n\t hello \t\r\n", true, 5},
        {"2,000 ASCII", std::u16string(2000, u'a'), true, 2000},
        {"2,001 ASCII", std::u16string(2001, u'a'), false, 2001},
        {"1,000 three-byte characters", std::u16string(1000, u'\u4e2d'), false, 3000},
        {"666 three-byte characters", std::u16string(666, u'\u4e2d'), true, 1998},
        {"read stops at 2,199 units", std::u16string(2100, u' ') + std::u16string(200, u'b'), true, 99},
    };
    for (const Case& c : cases) {
        const UiReportText r = ui_report_text(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.utf8.size(), c.bytes) << c.name;
    }
    EXPECT_EQ(ui_report_text(u"\r\n\t hello \t\r\n").utf8, "hello");
}

TEST(ReportText, AReadThatSplitsASurrogatePairStillConverts)
{
    // The pair sits at units 2,198 and 2,199: the read keeps only its first half.
    const std::u16string text = std::u16string(2000, u' ') + std::u16string(198, u'a') + u"\U0001F600";
    // 2000 + 198 + 2 units make 2200, one more than the 2199 units read, so the pair is cut after
    // its first half.
    ASSERT_EQ(text.size(), 2200u);
    const UiReportText r = ui_report_text(text);
    EXPECT_TRUE(r.ok);
    // The lone half does not make the conversion fail. It turns into three bytes after the 198
    // letters.
    EXPECT_EQ(r.utf8, std::string(198, 'a') + "\xef\xbf\xbd");
    // Whole, the pair becomes one four-byte character.
    EXPECT_EQ(ui_report_text(u"x\U0001F600").utf8, "x\xf0\x9f\x98\x80");
}

TEST(ReportText, WhoMaySend)
{
    // A refusal needs both a connection and a non-empty handle, and the text is checked only after
    // that. An empty return means sending may go ahead.
    EXPECT_EQ(ui_report_refusal(false, "ann", u"text"), "Connect Kelvo and publish a paymail first.");
    EXPECT_EQ(ui_report_refusal(true, "", u"text"), "Connect Kelvo and publish a paymail first.");
    EXPECT_EQ(ui_report_refusal(true, "ann", u"  \r\n"), "Write a report (max 2000 characters).");
    EXPECT_EQ(ui_report_refusal(true, "ann", std::u16string(1000, u'\u4e2d')), "Write a report (max 2000 characters).");
    EXPECT_EQ(ui_report_refusal(true, "ann", u"text"), "");
}

TEST(ReportText, TheRecord)
{
    // The keys appear in alphabetical order in the expected compact JSON.
    EXPECT_EQ(ui_report_record("ann", "architect"),
              R"({"app":"Tovani","handle":"ann","location":"tovani","protocol":"VKR-Relay","to_handle":"architect",)"
              R"("type":"report"})");
    // A malformed byte in the handle is replaced, not thrown.
    const std::string odd = ui_report_record("a\xff", "architect");
    EXPECT_TRUE(nlohmann::json::accept(odd));
}

} // namespace
