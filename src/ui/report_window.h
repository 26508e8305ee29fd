// The Report window "OrvanetTovaniReport": a text box and "Send report". It opens without a
// wallet; the checks come on sending, from the held wallet's snapshot (no wait on the wallet's
// lock). The wallet application's report keys are never available here, so a send that passes
// the checks ends with that request's refusal and the window keeps its text. Window thread,
// except the report worker.
#pragma once

#include <windows.h>

#include <string>

constexpr const wchar_t* ui_report_class = L"OrvanetTovaniReport";
enum UiReportId { ui_report_edit = 1701, ui_report_send = 1702, ui_report_close = 1703 };
// The open Report window; null when closed.
extern HWND ui_report_hwnd;

// The Report tile's command: raises the open window, else creates and shows one.
void ui_open_report();
LRESULT CALLBACK ui_report_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Starts the report worker with the signed record the window left for it; false when the
// thread could not be started (or nothing waits).
bool ui_start_report_worker();
