// The Help window's page: its six sections, and where each card, title, rule and body goes
// once the bodies' wrapped heights are measured. The window sizes itself from these heights,
// so the last card always ends the same distance above the Close button's band.
#pragma once

#include "ui/model/layout.h"

#include <vector>

struct UiHelpSection {
    const char* title;
    const char* body;
};
constexpr int ui_help_section_count = 6;
extern const UiHelpSection ui_help_sections[ui_help_section_count];
extern const char* const ui_help_title;  // caption and heading

constexpr int ui_help_client_width = 780;
constexpr int ui_help_measure_width = 712;  // the bodies' wrap width when the window is sized
constexpr int ui_help_close_id = 1801;

// The client height for the bodies' heights measured at ui_help_measure_width.
int ui_help_client_height(const std::vector<int>& body_heights);
// The width a body wraps to on a client of this width (200 at least).
int ui_help_body_width(int client_width);

struct UiHelpCard {
    UiRect card, title, rule, body;  // rule: a 1-px line under the title
};
// The cards for the bodies' heights (wrapped to ui_help_body_width) on a client this wide.
std::vector<UiHelpCard> ui_help_cards(int client_width, const std::vector<int>& body_heights);
// "Close": centred, 52 px above the bottom.
UiRect ui_help_close_rect(int client_width, int client_height);
