// The History window "OrvanetTovaniHistory": the last history load's rows in eight columns,
// cancelling one of the user's open offers, a row's transaction in the chain explorer, and
// the Chart window. The rows come from the main window's history worker; the window only
// reads ui_main.shell.history_rows. Window thread.
#pragma once

#include <windows.h>

#include "ui/model/trade_cancel.h"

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

// The offer-cancel step "Cancel offer" hands an open offer of the user's to: the trading
// windows' offer cancel, or a test's recorder.
extern void (*ui_history_start_offer_cancel)(UiOfferCancelRequest request);
