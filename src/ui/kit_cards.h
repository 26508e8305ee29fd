// What the card windows (Complete, Listings & Offers, Help) share: the title band across the
// top, and the cards of the first two: a rounded frame, a heading in the serif face over a thin
// rule, then four labelled fields in two rows of two, or one dim line for a group with nothing
// in it. Colours from the live palette. Window thread only.
#pragma once

#include <windows.h>

#include <string>

constexpr int ui_title_band_height = 56;

// The whole client in the window colour, then the caption-coloured band with a 2-px accent line
// at its foot and the title in it.
void ui_paint_title_band(HDC dc, const RECT& client, const std::string& title);
// The fields go top left, top right, bottom left, bottom right; a selected card is tinted
// with the accent.
void ui_draw_field_card(HDC dc, const RECT& r, const std::string& heading, const std::string (&labels)[4],
                        const std::string (&values)[4], bool selected);
// The unselected frame and heading over a word-wrapped, dim text.
void ui_draw_placeholder_card(HDC dc, const RECT& r, const std::string& heading, const std::string& text);
