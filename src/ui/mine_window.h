// The Listings & Offers window "OrvanetTovaniMine": a read-only, scrolling overview of the
// user's own live listings (with the offers waiting on them) and of the user's offers still
// standing on live listings. The Current tile builds the cards on a worker, under busy, from the
// book as it is at the press; the window opens over them when they are done. Window thread,
// except the worker.
#pragma once

#include "ui/model/mine_cards.h"

#include <windows.h>

#include <functional>

constexpr const wchar_t* ui_mine_class = L"OrvanetTovaniMine";
constexpr int ui_mine_close_id = 1820;
// The open window; null when closed.
extern HWND ui_mine_hwnd;

// The window's record, its user data; freed with the window.
struct UiMineState {
    UiMineCards cards;
    int scroll = 0;  // pixels
};

// The Current tile: a note without a wallet, else the cards' worker under busy.
void ui_open_mine();
// Starts the cards' worker over a copy of the book; false when the thread could not start.
bool ui_start_mine_worker();
// WM_APP+10: takes the worker's cards (nothing when none waits), ends busy, opens the window.
void ui_on_mine_cards();
// Replaces an open window with a new one over the cards; false when creation failed.
bool ui_show_mine_window(UiMineCards cards);

LRESULT CALLBACK ui_mine_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void ui_paint_mine_window(HWND hwnd, HDC dc);
void ui_draw_mine_card(HDC dc, const RECT& r, const UiMineCard& card);
void ui_mine_layout(HWND hwnd);
void ui_mine_update_scroll(HWND hwnd, UiMineState& state);

// What the worker reads before it builds the cards: the user's key and handle, the offer checks
// and the date text. Worker only (it takes the wallet's lock and may ask the network). A test
// puts its own in.
extern std::function<UiMineInputs()> ui_mine_inputs_call;
UiMineInputs ui_mine_inputs_live();
