// How workers hand their results to the window thread. A worker's result waits in an
// in-process queue; the window message that announces it carries no pointer, so its handler
// takes the oldest waiting result of that kind, and a message forged by another process finds
// nothing to take. Workers are counted while they run, so that the shutdown knows whether
// any is left. Any thread.
#pragma once

#include "inventory/lot_row.h"
#include "tovani/book_rows.h"
#include "ui/model/trade_complete.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The window messages, WM_APP (0x8000) + 1 .. + 12.
enum UiWorkerMessage : unsigned {
    ui_msg_connect_done = 0x8001,
    ui_msg_book_loaded = 0x8002,
    ui_msg_action_done = 0x8003,
    ui_msg_status_text = 0x8004,
    ui_msg_lots_loaded = 0x8005,
    ui_msg_history_loaded = 0x8006,
    ui_msg_wallet_status = 0x8007,
    ui_msg_update_result = 0x8008,
    ui_msg_unbind_done = 0x8009,  // no parameters: the binding is gone
    ui_msg_thumbs_ready = 0x800a, // no parameters: the thumbnail worker has answers waiting
    ui_msg_complete_checked = 0x800b, // the Complete tile's offer checks are done
    ui_msg_mine_cards = 0x800c, // no parameters: the Listings & Offers cards wait in their window's slot
};

// One finished piece of work. Which members count depends on the message.
struct UiWorkerResult {
    unsigned message = 0;
    int flag = 0;           // the listing-post flag of an action result
    int action = 0;         // the action whose worker posts an action result (its enum value)
    std::string text;       // result or error text (UTF-8), or a status line
    std::vector<TovaniListingRow> book_rows;
    std::vector<OvKelvoOrdRow> lots;
    std::vector<TovaniActivityRow> history_rows;
    std::vector<UiCompleteRow> complete_rows;
};

// Delivers a message to the main window (PostMessageW on Windows); false when it could not.
using UiMessagePoster = bool (*)(unsigned message, uintptr_t wparam, intptr_t lparam);
// Set once by the window before any worker starts; null drops every post.
void ui_queue_set_poster(UiMessagePoster poster);

// Queues the result and posts its message with no parameters. When the post fails (the
// window is gone) the result is dropped again.
void ui_queue_post(UiWorkerResult result);
// Posts a message that carries plain values only (wallet status, update result).
bool ui_queue_post_values(unsigned message, uintptr_t wparam, intptr_t lparam);
// Takes the oldest queued result of the message; false when none waits.
bool ui_queue_take(unsigned message, UiWorkerResult& out);
// Results waiting, of all kinds.
size_t ui_queue_size();

// Starts body on a detached thread of its own, counted while it runs. False (nothing runs)
// when the thread could not be started.
bool ui_start_worker(std::function<void()> body);
// Workers started and not yet finished.
int ui_workers_running();
