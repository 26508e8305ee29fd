#include "ui/model/note.h"

#include <gtest/gtest.h>

namespace {

bool same(const UiRect& a, const UiRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(UiNote, TxidButtonsStopBefore850)
{
    const struct {
        size_t given;
        int buttons;
    } cases[] = {{0, 0}, {1, 1}, {7, 7}, {8, 8}, {9, 8}, {10, 8}, {100, 8}};
    for (const auto& c : cases) EXPECT_EQ(ui_note_txid_buttons(c.given), c.buttons) << c.given;
    EXPECT_TRUE(same(ui_note_txid_create_rect(7), UiRect{760, 400, 844, 434}));
}

TEST(UiNote, PlainLayoutPutsTxidsLeftOfClose)
{
    // The client of a 760 x 540 window with a caption and a sizing frame on the test display.
    const UiNoteLayout one = ui_note_layout_rects(744, 501, false, 1);
    EXPECT_TRUE(same(one.edit, UiRect{28, 64, 716, 433}));
    EXPECT_TRUE(same(one.close, UiRect{317, 445, 427, 481}));
    ASSERT_EQ(one.txids.size(), 1u);
    EXPECT_TRUE(same(one.txids[0], UiRect{215, 445, 299, 481}));
    EXPECT_TRUE(same(one.confirm, UiRect{}));
    // Ten txids: eight buttons that no longer fit left of Close start at x = 20.
    const UiNoteLayout ten = ui_note_layout_rects(744, 501, false, 10);
    ASSERT_EQ(ten.txids.size(), 8u);
    EXPECT_EQ(ten.txids[0].left, 20);
    EXPECT_EQ(ten.txids[7].left, 20 + 7 * 90);
    EXPECT_EQ(ten.txids[7].top, 445);
}

TEST(UiNote, ConfirmLayoutPutsCancelLeft)
{
    const UiNoteLayout c = ui_note_layout_rects(744, 501, true, 3);
    EXPECT_TRUE(same(c.close, UiRect{256, 445, 366, 481}));
    EXPECT_TRUE(same(c.confirm, UiRect{378, 445, 488, 481}));
    EXPECT_TRUE(c.txids.empty());  // they keep their creation places
}

TEST(UiNote, TermsOfUseText)
{
    const std::string t = ui_terms_of_use_text("shop@example.net");
    EXPECT_EQ(t.rfind("Zelmar Tovani - Terms of Use\r\n\r\nZelmar Tovani (ZT) is a first-party", 0), 0u);
    EXPECT_NE(t.find("custodian. House paymail shop@example.net names the shop only.\r\n\r\nListings"),
              std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 29), "Software is provided as-is.\r\n");
    size_t gaps = 0, lines = 0;
    for (size_t at = t.find("\r\n\r\n"); at != std::string::npos; at = t.find("\r\n\r\n", at + 4)) ++gaps;
    for (char ch : t) lines += ch == '\n';
    EXPECT_EQ(gaps, 4u);
    EXPECT_EQ(lines, 9u);  // four empty lines between five paragraphs, the last one ended
    for (size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', at + 1)) {
        EXPECT_EQ(t[at - 1], '\r') << at;  // CR LF line ends only
    }
}

TEST(UiNote, HousePaymailAtTheFamilyDomain)
{
    EXPECT_EQ(ui_house_paymail("orvanet.net"), "tovani@orvanet.net");
}

TEST(UiNote, ThemeOfSelection)
{
    const int cases[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {1000, 0}};
    for (const auto& c : cases) EXPECT_EQ(ui_settings_theme_of_selection(c[0]), c[1]) << c[0];
}

}  // namespace
