// The History window "OrvanetTovaniHistory": the last history load's rows in eight columns,
// cancelling one of the user's open offers, a row's transaction in the chain explorer, and
// the Chart window. The rows come from the main window's history worker; the window only
// reads ui_main.shell.history_rows. Window thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr const wchar_t* ui_history_class = L"OrvanetTovaniHistory";
// The open History window; null when closed.
extern HWND ui_history_hwnd;

// The History tile: refuses without a wallet, raises an open window, else starts a load.
void ui_open_history();
// After a successful load: replaces an open window with a new one over the rows.
void ui_show_history_window();
LRESULT CALLBACK ui_history_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Refills the list from ui_main.shell.history_rows, in order.
void ui_fill_history_list(HWND list);
void ui_history_layout(HWND hwnd);

// What "Cancel offer" hands to the offer-cancel step for an open offer of the user's (the
// fields of the trading windows' offer-cancel request, so that it maps one to one).
struct UiHistoryOfferCancel {
    std::string listing, offer;  // the listing's and the "tv_buy" post's txids
    std::string offer_hex;       // "" when the loaded book no longer has the offer
    std::string item, qty;       // item: the name, else the origin
    int64_t pay_sats = 0;
    std::string seller;          // the row's counterparty
};
// The offer-cancel step the trading windows install; while none is, the History window
// closes and nothing is posted.
extern void (*ui_history_start_offer_cancel)(const UiHistoryOfferCancel& request);
