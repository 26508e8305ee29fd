// Where the Note window's controls go and what the Settings window shows, apart from the
// windows themselves: the note's button layout for a client size, how many txid buttons a
// note gets, the Terms of Use text and the theme a combo selection stands for.
#pragma once

#include "ui/model/layout.h"

#include <string>
#include <vector>

// Control ids of the Note and Settings windows.
enum UiNoteId {
    ui_id_note_edit = 1301,
    ui_id_note_close = 1302,  // "Close", or "Cancel" in confirm mode
    ui_id_note_confirm = 1304,
    ui_id_note_txid0 = 1400,  // + i for txid i
    ui_id_settings_label = 1201,
    ui_id_settings_combo = 1202,
    ui_id_settings_close = 1203,
    ui_id_settings_terms = 1204,
};

// A note's outer size and its creation-time control rectangles.
constexpr int ui_note_width = 760;
constexpr int ui_note_height = 540;
constexpr int ui_settings_width = 340;
constexpr int ui_settings_height = 180;

// The txid buttons a note with n txids gets: those whose creation x (130 + 90 i) is below 850.
int ui_note_txid_buttons(size_t n);
// Creation rectangle of txid button i.
UiRect ui_note_txid_create_rect(int i);

struct UiNoteLayout {
    UiRect edit;
    UiRect close;    // "Close" or "Cancel"
    UiRect confirm;  // confirm mode only
    std::vector<UiRect> txids;  // plain mode only; confirm mode keeps the creation rectangles
};
// The note's controls for a client of w x h; txid_count counts the txids given (capped at 8).
UiNoteLayout ui_note_layout_rects(int w, int h, bool confirm, size_t txid_count);

// The shop's paymail: the handle "tovani" at the family's paymail domain (a setting).
std::string ui_house_paymail(const std::string& paymail_domain);
// The Terms of Use: five paragraphs separated by an empty line, CR LF line ends, ending in
// one CR LF; the house paymail address quoted in the second.
std::string ui_terms_of_use_text(const std::string& house_paymail);
// The theme index of a combo selection: anything outside 0..3 (none selected included) is 0.
int ui_settings_theme_of_selection(int selection);
