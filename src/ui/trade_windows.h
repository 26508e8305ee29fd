// The trading windows opened from the main window's tiles (List, Buy), their controls, and the
// workers that carry out what they settled. Window thread only, except the workers.
#pragma once

#include "inventory/lot_row.h"
#include "ui/model/shell.h"
#include "ui/model/trade_buy.h"
#include "ui/model/trade_cancel.h"
#include "ui/model/trade_complete.h"
#include "ui/model/trade_geometry.h"
#include "ui/model/trade_list.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr const wchar_t* ui_list_class = L"OrvanetTovaniList";
constexpr const wchar_t* ui_buy_class = L"OrvanetTovaniBuy";
constexpr const wchar_t* ui_offer_cancel_class = L"OrvanetTovaniOfferCancel";
constexpr const wchar_t* ui_complete_class = L"OrvanetTovaniComplete";

enum UiTradeId {
    ui_list_combo = 1501, ui_list_qty = 1502, ui_list_price = 1503, ui_list_note = 1504, ui_list_post = 1505,
    ui_list_close = 1506, ui_list_info = 1507, ui_list_lot_label = 1508, ui_list_qty_label = 1509,
    ui_list_price_label = 1510, ui_list_note_label = 1511,
    ui_buy_qty_edit = 1601, ui_buy_post = 1602, ui_buy_close = 1603, ui_buy_qty_label = 1605,
    ui_complete_button = 1611, ui_complete_close = 1612,
    ui_offer_cancel_confirm = 1810, ui_offer_cancel_back = 1811,
};

// The open windows; null when closed.
extern HWND ui_list_hwnd;
extern HWND ui_buy_hwnd;
extern HWND ui_offer_cancel_hwnd;
extern HWND ui_complete_hwnd;

// The List tile: a note, the open window to the front, the status line, or the lots load.
void ui_open_list();
// The lots arrived: the List window opens over them.
void ui_open_list_window();
// The Buy tile on the selected listing.
void ui_open_buy();
// The Buy window for a listing the tile let through (the open one comes to the front instead).
void ui_open_buy_window(const TovaniListingRow& listing);

// The Cancel tile on the selected listing: the user's own listing after a confirm note, or the
// user's open offer on it after the offer-cancel window.
void ui_on_cancel();
// The offer cancel of a request: the gate, the confirmation window, the gate again, the worker.
void ui_start_offer_cancel(UiOfferCancelRequest request);
// The modal offer-cancel window; true when "Cancel offer" was pressed.
bool ui_confirm_offer_cancel(const UiOfferCancelRequest& request);

// The Complete tile: a note, the status line, or the offer checks on a worker.
void ui_open_complete();
// The checked cards arrived (ui_main.shell.complete_rows): the Complete window opens over them,
// in place of one that is open.
void ui_open_complete_window();
// The Complete button on the window's selected card: a note, or the confirm note, the re-check
// of its listing and the fill on a worker.
void ui_complete_selected(HWND window);
// The Complete tile's offer checks, run on its worker; the live ones unless a test puts its own in.
extern UiOfferChecks ui_complete_checks;

// The lots load the List tile runs on its worker: the wallet's lots, or an "error: " text.
// The lots loader unless a test puts its own in; unset, it answers that there is none.
extern std::function<std::string(std::vector<OvKelvoOrdRow>& lots)> ui_lots_load_call;

// The jobs the windows settle just before they ask for their worker; its start takes them.
extern std::unique_ptr<UiListDraft> ui_pending_list_job;
extern std::unique_ptr<UiBuyDraft> ui_pending_buy_job;
struct UiCancelJob {
    nlohmann::json post;
    std::string listing;    // the listing cancel's txid and utxo, for its reserves
    std::string utxo;
    std::string offer_hex;  // the offer cancel's half-signed offer
};
extern std::unique_ptr<UiCancelJob> ui_pending_cancel_job;
// The card a confirmed Complete hands its fill, copied before its window may go.
extern std::unique_ptr<UiCompleteRow> ui_pending_fill_job;

// Starts the worker of a trading action with the job its window settled; false for another
// worker, without a job, or when the thread could not be started (the job is dropped).
bool ui_start_trade_worker(UiShellWorker worker);

// Shared by the trading windows: themed control colours and a titled card.
LRESULT ui_trade_ctl_color(UINT msg, HDC dc);
// Puts a text on the main window's status line (through the shell, as any status change goes).
void ui_trade_status(const std::string& text);
// Paints one card: its gradient panel (tinted when it is the last), the title, the rule under
// it and the value in value_color.
void ui_trade_paint_card(HDC dc, const UiTextCard& card, const UiCardLayout& layout, bool last, COLORREF value_color);
HWND ui_trade_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style, int id,
                    int x, int y, int w, int h, HFONT font);
