/*
 * Computes the Note window's control rectangles, the number of txid buttons a note gets, the Terms
 * of Use text, and the Settings theme index. A plain note centres Close on the button row and
 * packs its txid buttons to the left of it. A confirm note centres Cancel and Confirm side by
 * side.
 */
#include "ui/model/note.h"

#include <algorithm>

namespace {

constexpr int txid_step = 90;
constexpr int txid_first_x = 130;
constexpr int txid_limit_x = 850;
constexpr int button_row_from_bottom = 56;

UiRect at(int x, int y, int w, int h)
{
    return UiRect{x, y, x + w, y + h};
}

}  // namespace

int ui_note_txid_buttons(size_t n)
{
    int count = 0;
    while (static_cast<size_t>(count) < n && txid_first_x + txid_step * count < txid_limit_x) ++count;
    return count;
}

UiRect ui_note_txid_create_rect(int i)
{
    return at(txid_first_x + txid_step * i, 400, 84, 34);
}

UiNoteLayout ui_note_layout_rects(int w, int h, bool confirm, size_t txid_count)
{
    UiNoteLayout out;
    const int y = h - button_row_from_bottom;
    // The edit ends 68 pixels above the bottom, which is 12 pixels above the button row at h - 56.
    out.edit = at(28, 64, w - 56, h - 132);
    if (confirm) {
        // 232 is two 110-pixel buttons with a 12-pixel gap; the pair is centred.
        const int x = (w - 232) / 2;
        out.close = at(x, y, 110, 36);
        out.confirm = at(x + 122, y, 110, 36);
        return out;
    }
    const int close_x = (w - 110) / 2;
    out.close = at(close_x, y, 110, 36);
    const int n = ui_note_txid_buttons(txid_count);
    // The txid buttons end 18 pixels left of Close, and never start left of 20: w = 744 and n = 2
    // give close_x 317 and buttons at 125 and 215.
    const int first = std::max(close_x - txid_step * n - 12, 20);
    for (int i = 0; i < n; ++i) out.txids.push_back(at(first + txid_step * i, y, 84, 36));
    return out;
}

std::string ui_house_paymail(const std::string& paymail_domain)
{
    return "tovani@" + paymail_domain;
}

std::string ui_terms_of_use_text(const std::string& house_paymail)
{
    const char* gap = "\r\n\r\n";
    std::string t = "Zelmar Tovani - Terms of Use";
    t += gap;
    t += "Zelmar Tovani (ZT) is a first-party Orvanet app. It links to the Kelvo wallet on this machine. ZT does not "
         "create a seed, does not hold spend keys, and is not a custodian. House paymail ";
    t += house_paymail + " names the shop only.";
    t += gap;
    t += "Listings are signed on-chain OP_RETURNs. A list pays 0.01 BSV to the house payment address (spam gate) "
         "plus 1 sat to the watch oracle. Cancel does not pay another 0.01. Default expiry is four weeks.";
    t += gap;
    t += "Lots stay in the seller Kelvo (reserved). The house never holds seller lots or buyer BSV. A sale is one "
         "transaction both sides sign. Offline shop = browse only.";
    t += gap;
    t += "You are responsible for origin, price, and amounts you confirm. Report abuse from this app (Read me / "
         "Report). Software is provided as-is.";
    t += "\r\n";
    return t;
}

int ui_settings_theme_of_selection(int selection)
{
    return selection < 0 || selection > 3 ? 0 : selection;
}
