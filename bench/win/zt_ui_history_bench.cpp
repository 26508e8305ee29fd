// The History and Chart windows with 2,000 activity rows, in this process: the rows are posted
// to the main window as a finished history load, and the window thread is timed from the post
// to the History window shown with its list filled and painted; then a full list redraw, a
// resize, the Chart's opening (recompute and first plot paint) and a switch to each range and
// mode. Prints the median of 20 runs of each. Every service points at a closed loopback port.
//
// zt_ui_history_bench REPORT_FILE [SHOT_DIR]
// The report file gets the same lines as standard output; SHOT_DIR gets BMP screenshots.
#include "base/clock.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "ui/chart_window.h"
#include "ui/history_window.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/chart.h"
#include "ui/model/history_view.h"
#include "ui/model/theme.h"
#include "ui/model/worker_queue.h"
#include "ui/start.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Count of synthetic rows; spread over 400 days, 2,000 rows put one row every 0.2 days, which is
// 4.8 hours.
constexpr int kRows = 2000;
// Runs per measurement; each figure printed is the median of this many timings, while the probes
// use 5.
constexpr int kRuns = 20;
constexpr int64_t kDay = 86400;

// Set by QueryPerformanceFrequency at the start of wmain; now_ms divides by it, so it must be set
// before the first timing.
LARGE_INTEGER freq;
// Opened from the first argument; when it is null, say writes to standard output only.
FILE* report = nullptr;

// Formats one line of at most 1023 characters, which vsnprintf truncates, and flushes both outputs
// so the report is complete on disk before wmain ends the process with TerminateProcess.
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (report) {
        std::fputs(line, report);
        std::fflush(report);
    }
}

// Milliseconds from an arbitrary origin; only the difference between two calls means anything.
double now_ms()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Takes v by value, so sorting leaves the caller's vector unchanged: {4, 1, 3, 2} sorts to {1, 2,
// 3, 4} and gives (2 + 3) / 2 = 2.5, and an empty vector gives 0.
double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "median M ms (best B)": the machine is shared, so the best run shows the windows' own cost.
std::string fig(const std::vector<double>& v)
{
    char text[64];
    const double best = v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    std::snprintf(text, sizeof text, "%.1f ms (best %.1f)", median(v), best);
    return text;
}

// Each character is four high bits of the state after one linear congruential step, so a seed
// always yields the same 64-character lowercase hex string, shaped like a txid.
std::string hex64(uint64_t seed)
{
    static const char digits[] = "0123456789abcdef";
    std::string s(64, '0');
    for (size_t i = 0; i < s.size(); ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        s[i] = digits[(seed >> 59) & 15];
    }
    return s;
}

// Every type and side, one row every 4.8 hours back over 400 days, names of mixed length.
std::vector<TovaniActivityRow> synthetic_rows(int64_t now)
{
    // "tv_fill" is listed twice, so i % 7 makes fills two rows in every seven.
    const char* types[] = {"tv_list", "tv_buy", "tv_fill", "tv_fill", "tv_cancel", "tv_offer_cancel",
                           "tv_force_cancel"};
    const char* sides[] = {"buy", "sell", "book"};
    std::vector<TovaniActivityRow> rows;
    for (int i = 0; i < kRows; ++i) {
        TovaniActivityRow r;
        r.type = types[i % 7];
        // The side changes once per full cycle of the seven types, so every type meets every side
        // within 21 rows.
        r.side = sides[(i / 7) % 3];
        r.txid = hex64(static_cast<uint64_t>(i) + 1);
        // Four consecutive rows share one listing; the 100000 offset keeps these seeds away from
        // the txid seeds 1 to 2000.
        r.listing = hex64(static_cast<uint64_t>(i / 4) + 100000);
        r.who = "seller" + std::to_string(i % 41) + "@pay.example";
        r.counterparty = r.side == "book" ? "" : "buyer" + std::to_string(i % 29);
        r.qty = std::to_string(1 + i % 5);
        // Every 13th row has zero sats; the others have 1,000,000 times a factor from 1 to 97.
        r.sats = i % 13 == 0 ? 0 : 1000000LL * (1 + i % 97);
        // Every 9th row has an empty name, and odd rows add the escaped suffix, which gives names
        // of mixed length.
        r.name = i % 9 == 0 ? "" : "Collectible " + std::to_string(i) + (i % 2 ? " \xc3\xa9t\xc3\xa9" : "");
        r.origin = r.txid + "_0";
        // Every 101st row, row 0 among them, has ts 0; the others step back from now - 1800 by 400
        // * 86400 / 2000 = 17,280 seconds a row, so row 1999 is about 399.8 days old.
        r.ts = i % 101 == 0 ? 0 : now - 1800 - static_cast<int64_t>(i) * 400 * kDay / kRows;
        r.open_offer = r.type == std::string("tv_buy") && i % 3 == 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

// Handed to the UI queue as its poster; returns false while the main window does not exist, so
// nothing is posted to a null handle.
bool post_to_main(unsigned message, uintptr_t wparam, intptr_t lparam)
{
    return ui_main.hwnd && PostMessageW(ui_main.hwnd, message, wparam, lparam);
}

// The program's loop, without waiting: every message now in the queue.
void dispatch_waiting()
{
    // WM_QUIT is swallowed, so pumping goes on; messages that ui_offer_to_modeless takes are not
    // translated or dispatched again.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT || ui_offer_to_modeless(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Returns false if done is still false after timeout_ms; between checks it blocks for up to 5 ms
// or until input arrives, so waiting does not spin the processor.
bool pump_until(const std::function<bool()>& done, int timeout_ms)
{
    const double end = now_ms() + timeout_ms;
    while (!done()) {
        if (now_ms() > end) return false;
        dispatch_waiting();
        if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

// done never turns true, so this always pumps for the full ms.
void pump_for(int ms)
{
    pump_until([] { return false; }, ms);
}

// Paints what is invalid in the window and its children now, and waits for the drawing.
void paint_now(HWND hwnd)
{
    // RDW_UPDATENOW only paints regions that are already invalid, so callers invalidate first, by
    // a resize or with RDW_INVALIDATE; GdiFlush makes the timing include the batched drawing.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

// Prepares the process the way the window code expects: COM, GDI+, the list view classes,
// LOCALAPPDATA moved to a folder under the temp path, every service at a closed loopback port, and
// post_to_main registered so worker results reach the window thread as messages.
bool start_process(const std::wstring& data)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    static Gdiplus::GdiplusStartupInput gdiplus_input;
    static ULONG_PTR gdiplus_token = 0;
    // The token is static and GDI+ is never shut down, because the process ends with
    // TerminateProcess.
    Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    CreateDirectoryW(data.c_str(), nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", data.c_str());
    ui_load_theme();
    OvSettings s = ov_settings_builtin();
    const std::string closed = "http://127.0.0.1:9";
    s.home_host = "home.invalid";
    s.home_ipv4 = "127.0.0.1";
    s.home_base = s.woc_base = s.onesat_host = s.arc_base = s.product_page = closed;
    s.onesat_base = closed + "/api";
    ui_queue_set_poster(post_to_main);
    return ov_settings_set_for_test(s);
}

// Copies the client area into a top-down 32-bit DIB (the negative height) and writes it as a BMP;
// 32-bit rows need no padding, so an 800x400 client gives 1,280,000 pixel bytes after a 54-byte
// header.
void save_bmp(HWND hwnd, const std::wstring& path)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    const int w = r.right, h = r.bottom;
    HDC screen = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    BITMAPFILEHEADER fh{};
    const DWORD size = static_cast<DWORD>(w) * static_cast<DWORD>(h) * 4;
    // The BMP signature, stored as a little-endian WORD.
    fh.bfType = 0x4d42;
    fh.bfOffBits = sizeof fh + sizeof(BITMAPINFOHEADER);
    fh.bfSize = fh.bfOffBits + size;
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(&fh, sizeof fh, 1, f);
        std::fwrite(&bi.bmiHeader, sizeof(BITMAPINFOHEADER), 1, f);
        std::fwrite(bits, size, 1, f);
        std::fclose(f);
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hwnd, screen);
}

// Milliseconds from the post to the window shown and to its first paint; filled means the list
// held exactly one item per row.
struct OpenTimes {
    double shown = 0, painted = 0;
    bool filled = false;
};

// From the finished load's post to the History window shown, filled and painted.
OpenTimes open_history(const std::vector<TovaniActivityRow>& rows)
{
    // The clock covers the queue post, message dispatch, window creation and list fill; if no
    // History window ever exists, painted stays 0 and filled stays false.
    OpenTimes t;
    UiWorkerResult r;
    r.message = ui_msg_history_loaded;
    r.history_rows = rows;  // the copy is the worker's, made before the clock starts
    const double t0 = now_ms();
    ui_queue_post(std::move(r));
    pump_until([] { return ui_history_hwnd && IsWindowVisible(ui_history_hwnd); }, 60000);
    t.shown = now_ms() - t0;
    if (!ui_history_hwnd) return t;
    paint_now(ui_history_hwnd);
    t.painted = now_ms() - t0;
    HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
    t.filled = list && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == static_cast<LRESULT>(rows.size());
    return t;
}

// Pumps 30 ms after the destruction so the messages it leaves are handled before the next
// measurement starts.
void close_window(HWND& hwnd)
{
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    pump_for(30);
}

double timed(const std::function<void()>& step)
{
    const double t0 = now_ms();
    step();
    return now_ms() - t0;
}

// Times row formatting alone, then for each run the open, a full list redraw, window grow and
// shrink, and a direct list resize; the last run's window stays open for bench_chart.
void bench_history(const std::vector<TovaniActivityRow>& rows, const std::wstring& shots)
{
    std::vector<double> shown, painted, redraw, grow, shrink, list_resize, texts;
    int unfilled = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Summing the lengths keeps the formatted text in use; a sum of 0 means no row produced a
        // time text.
        size_t sink = 0;
        texts.push_back(timed([&] {
            for (const TovaniActivityRow& row : rows)
                sink += ui_history_row_texts(row, ui_local_time_text).when.size();
        }));
        if (sink == 0) say("no row texts\n");
    }
    say("row texts of %zu rows (formatting alone): median %.1f ms\n", rows.size(), median(texts));
    for (int run = 0; run < kRuns; ++run) {
        const OpenTimes t = open_history(rows);
        shown.push_back(t.shown);
        painted.push_back(t.painted);
        if (!t.filled) ++unfilled;
        // With no History window nothing more can be measured, so the loop stops and the report
        // uses what was collected.
        if (!ui_history_hwnd) break;
        // Lets messages that follow the open settle before the redraw is timed.
        pump_for(30);
        HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
        redraw.push_back(timed([list] {
            RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
        }));
        // Grows to 960x560 and then shrinks, so each run ends at 810x430 before the list is
        // resized.
        for (const bool larger : {true, false})
            (larger ? grow : shrink).push_back(timed([larger] {
                SetWindowPos(ui_history_hwnd, nullptr, 0, 0, larger ? 960 : 810, larger ? 560 : 430,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                paint_now(ui_history_hwnd);
            }));
        list_resize.push_back(timed([list, run] {
            // Odd runs give 760 and even runs 700, so consecutive runs always change the width.
            SetWindowPos(list, nullptr, 0, 0, 700 + run % 2 * 60, 280, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            paint_now(ui_history_hwnd);
        }));
        // Puts the list back where the window's own layout places it, after the direct resize
        // moved it.
        ui_history_layout(ui_history_hwnd);
        paint_now(ui_history_hwnd);
        if (run == 0 && !shots.empty()) {
            pump_for(100);
            save_bmp(ui_history_hwnd, shots + L"\\history.bmp");
        }
        // Keeps the last run's window open, because bench_chart clicks its Chart button.
        if (run + 1 < kRuns) close_window(ui_history_hwnd);
    }
    // LIST NOT FILLED is printed when any run's item count differed from the number of rows.
    say("history open (post -> shown, filled, painted): median %s, target 250%s\n", fig(painted).c_str(),
        unfilled ? "  LIST NOT FILLED" : "");
    say("history list full redraw: median %s, target 30\n", fig(redraw).c_str());
    say("history list resized in the window and repainted: median %s, target 30\n", fig(list_resize).c_str());
    say("history window resized to 960x560 and repainted: median %s; back to 810x430: %s\n", fig(grow).c_str(),
        fig(shrink).c_str());
}

// Median of five forced redraws; children decides whether child windows, such as the list's
// header, repaint too.
double redraw_list(HWND list, bool children)
{
    std::vector<double> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(timed([&] {
            RedrawWindow(list, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | (children ? RDW_ALLCHILDREN : RDW_NOCHILDREN));
            GdiFlush();
        }));
    return median(v);
}

// A spy on the History window's notifications: how many, how long its handler takes, and
// (skip_header_draw) the header drawn by the control itself.
struct Spy {
    // The window procedure that was replaced; every message is forwarded to it and it is put back
    // at the end.
    WNDPROC proc = nullptr;
    HWND header = nullptr;
    bool skip_header_draw = false;
    int count = 0, header_draws = 0;
    // Running sums in milliseconds, cleared by spy_report.
    double handler_ms = 0, paint_ms = 0, size_ms = 0, frame_ms = 0;
};
// Global because spy_proc is a plain callback with no other way to reach it.
Spy spy;

// WM_DRAWITEM and WM_ERASEBKGND go to paint_ms, WM_SIZE to size_ms, WM_NCPAINT and WM_NCACTIVATE
// to frame_ms, and WM_NOTIFY to count and handler_ms; all other messages pass straight through.
LRESULT CALLBACK spy_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DRAWITEM || msg == WM_ERASEBKGND) {
        const double t0 = now_ms();
        const LRESULT r = CallWindowProcW(spy.proc, hwnd, msg, wp, lp);
        spy.paint_ms += now_ms() - t0;
        return r;
    }
    if (msg == WM_NCPAINT || msg == WM_SIZE || msg == WM_NCACTIVATE) {
        const double t0 = now_ms();
        const LRESULT r = CallWindowProcW(spy.proc, hwnd, msg, wp, lp);
        (msg == WM_SIZE ? spy.size_ms : spy.frame_ms) += now_ms() - t0;
        return r;
    }
    if (msg != WM_NOTIFY) return CallWindowProcW(spy.proc, hwnd, msg, wp, lp);
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    ++spy.count;
    const bool header_draw = hdr->hwndFrom == spy.header && hdr->code == NM_CUSTOMDRAW;
    if (header_draw) ++spy.header_draws;
    // Returns without calling the window's handler, so the header draws itself; this sets the
    // control's own cost against the window's custom drawing.
    if (header_draw && spy.skip_header_draw) return CDRF_DODEFAULT;
    const double t0 = now_ms();
    const LRESULT r = CallWindowProcW(spy.proc, hwnd, msg, wp, lp);
    spy.handler_ms += now_ms() - t0;
    return r;
}

// Prints and then clears all counters, so each report covers only the step timed just before it.
void spy_report(const char* what, double total)
{
    say("probe: %s %.1f ms: %d notifications (%d header draws), %.1f ms in the handler, %.1f ms drawing buttons "
        "and background\n", what, total, spy.count, spy.header_draws, spy.handler_ms, spy.paint_ms);
    say("probe:   ... %.1f ms in size (layout), %.1f ms in the frame's painting\n", spy.size_ms, spy.frame_ms);
    spy.count = spy.header_draws = 0;
    spy.handler_ms = spy.paint_ms = spy.size_ms = spy.frame_ms = 0;
}

// Subclasses after the first paint, so creation is not counted, and puts the original procedure
// back before the window is closed.
void probe_notifications()
{
    ui_show_history_window();
    paint_now(ui_history_hwnd);
    HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
    spy = Spy{};
    spy.header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    spy.proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(ui_history_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spy_proc)));
    double t = timed([list] { ui_fill_history_list(list); });
    spy_report("refill (no paint)", t);
    t = timed([list] { paint_now(list); });
    spy_report("its paint", t);
    // Five times the median of five redraws, as an estimate of their total.
    t = redraw_list(spy.header, false) * 5;
    spy_report("5 header redraws", t);
    t = timed([] {
        SetWindowPos(ui_history_hwnd, nullptr, 0, 0, 960, 560, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        paint_now(ui_history_hwnd);
    });
    spy_report("a resize to 960x560", t);
    t = timed([] {
        SetWindowPos(ui_history_hwnd, nullptr, 0, 0, 810, 430, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        paint_now(ui_history_hwnd);
    });
    spy_report("a resize back to 810x430", t);
    HWND list_now = GetDlgItem(ui_history_hwnd, ui_history_list);
    t = timed([list_now] {
        SetWindowPos(list_now, nullptr, 0, 0, 700, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        paint_now(ui_history_hwnd);
    });
    spy_report("the list alone resized", t);
    // Restores the window's own layout after the direct list resize.
    ui_history_layout(ui_history_hwnd);
    paint_now(ui_history_hwnd);
    // From here header custom draw skips the window's handler, for the comparison in the next
    // report.
    spy.skip_header_draw = true;
    t = redraw_list(spy.header, false) * 5;
    spy_report("5 header redraws drawn by the control", t);
    SetWindowLongPtrW(ui_history_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spy.proc));
    close_window(ui_history_hwnd);
}

// A spy on the list itself: the time of each kind of message during a resize.
WNDPROC list_base = nullptr;
std::vector<std::pair<UINT, double>> list_times;

// Adds each call's time to its message id; a message sent while another is handled is counted
// under both, so the sums can exceed the step's total.
LRESULT CALLBACK list_spy_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    const double t0 = now_ms();
    const LRESULT r = CallWindowProcW(list_base, hwnd, msg, wp, lp);
    const double ms = now_ms() - t0;
    for (auto& e : list_times)
        if (e.first == msg) return e.second += ms, r;
    list_times.emplace_back(msg, ms);
    return r;
}

// Four resizes alternating 700 and 760 wide, each reporting the five message ids with the most
// time.
void probe_list_resize()
{
    ui_show_history_window();
    paint_now(ui_history_hwnd);
    HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
    list_base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_spy_proc)));
    for (int i = 0; i < 4; ++i) {
        list_times.clear();
        const double t = timed([list, i] {
            SetWindowPos(list, nullptr, 0, 0, 700 + i % 2 * 60, 280, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            paint_now(ui_history_hwnd);
        });
        std::sort(list_times.begin(), list_times.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string top;
        for (size_t k = 0; k < list_times.size() && k < 5; ++k)
            top += " " + std::to_string(list_times[k].first) + "=" +
                   std::to_string(static_cast<int>(list_times[k].second));
        say("probe: list resize %.1f ms; slowest messages (decimal id=ms):%s\n", t, top.c_str());
    }
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_base));
    close_window(ui_history_hwnd);
}

// Where an open and a redraw spend their time, one piece at a time.
void probe_history()
{
    // Each probe opens and closes its own History window, so they run one after another on a fresh
    // window.
    probe_list_resize();
    probe_notifications();
    std::vector<double> create, fill_shown, fill_hidden;
    for (int run = 0; run < 5; ++run) {
        // The first pass closes the History window that the benchmarks left open, so every
        // creation is timed from nothing.
        close_window(ui_history_hwnd);
        create.push_back(timed([] {
            ui_show_history_window();
            paint_now(ui_history_hwnd);
        }));
        HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
        fill_shown.push_back(timed([list] {
            ui_fill_history_list(list);
            paint_now(list);
        }));
        // Hides the window during the refill and shows it again without activation, to compare
        // with the refill made while shown.
        fill_hidden.push_back(timed([list] {
            ShowWindow(ui_history_hwnd, SW_HIDE);
            ui_fill_history_list(list);
            ShowWindow(ui_history_hwnd, SW_SHOWNOACTIVATE);
            paint_now(ui_history_hwnd);
        }));
    }
    say("probe: create+show+paint %.1f ms; refill shown %.1f ms; refill hidden %.1f ms\n", median(create),
        median(fill_shown), median(fill_hidden));
    // The fifth run's window is still open and serves the probes below.
    HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    say("probe: redraw list+header %.1f ms, list only %.1f ms, header only %.1f ms\n", redraw_list(list, true),
        redraw_list(list, false), redraw_list(header, false));
    // The mask names LVS_EX_DOUBLEBUFFER and the value is 0, so double buffering is turned off.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, 0);
    say("probe: list only without double buffering %.1f ms\n", redraw_list(list, false));
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    say("probe: ... and the stock font %.1f ms\n", redraw_list(list, false));
    // Restores the body font, turns double buffering back on, then switches to the stock font for
    // the next figure.
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font_body), TRUE);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    say("probe: double buffered, stock font %.1f ms\n", redraw_list(list, false));
    // erase is either RDW_ERASE or 0, which compares header redraws with and without background
    // erasing.
    auto header_redraw = [header](UINT erase) {
        std::vector<double> v;
        for (int i = 0; i < 5; ++i)
            v.push_back(timed([&] {
                RedrawWindow(header, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | erase);
                GdiFlush();
            }));
        return median(v);
    };
    say("probe: header with erase %.1f ms, without %.1f ms\n", header_redraw(RDW_ERASE), header_redraw(0));
    SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    say("probe: header in the stock font %.1f ms\n", header_redraw(RDW_ERASE));
    SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font_body), TRUE);
    // Null arguments reset the header to the default theme.
    SetWindowTheme(header, nullptr, nullptr);
    say("probe: header with the default theme %.1f ms\n", header_redraw(RDW_ERASE));
    // A bare header with eight 110-pixel columns is a baseline; as a child of the History window,
    // its notifications still go to that window.
    HWND plain = CreateWindowExW(0, WC_HEADERW, L"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 900, 30,
                                 ui_history_hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int i = 0; i < 8; ++i) {
        HDITEMW hd{};
        hd.mask = HDI_TEXT | HDI_WIDTH;
        hd.cxy = 110;
        hd.pszText = const_cast<wchar_t*>(L"Column");
        SendMessageW(plain, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hd));
    }
    std::vector<double> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(timed([plain] {
            RedrawWindow(plain, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            GdiFlush();
        }));
    say("probe: a plain header of 8 items on the window %.1f ms\n", median(v));
    close_window(ui_history_hwnd);
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so the WM_COMMAND a user's choice would send is passed to
// the Chart directly, and the time includes its repaint.
void select_and_notify(HWND chart, int id, int item)
{
    HWND combo = GetDlgItem(chart, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    paint_now(chart);
}

// Needs the History window left open by bench_history; each run opens the Chart, times five ranges
// in line mode, the switch to bar (mode item 1), the same ranges in bar mode, and the switch back
// to line (item 0).
void bench_chart(const std::wstring& shots)
{
    // The label printed for each range combo index, 0 to 4.
    const char* ranges[] = {"24 hours", "7 days", "30 days", "90 days", "All"};
    std::vector<double> open;
    std::vector<double> line_switch[5], bar_switch[5], to_bar, to_line;
    for (int run = 0; run < kRuns && ui_history_hwnd; ++run) {
        open.push_back(timed([] {
            SendMessageW(ui_history_hwnd, WM_COMMAND, MAKEWPARAM(ui_history_chart, BN_CLICKED), 0);
            if (ui_chart_hwnd) paint_now(ui_chart_hwnd);
        }));
        if (!ui_chart_hwnd) break;
        pump_for(30);
        // The Chart handle is copied before the switches, and the lambdas capture this copy by
        // reference.
        HWND chart = ui_chart_hwnd;
        for (int item = 0; item < 5; ++item)
            line_switch[item].push_back(timed([&] { select_and_notify(chart, ui_chart_range_combo, item); }));
        to_bar.push_back(timed([&] { select_and_notify(chart, ui_chart_mode_combo, 1); }));
        for (int item = 0; item < 5; ++item)
            bar_switch[item].push_back(timed([&] { select_and_notify(chart, ui_chart_range_combo, item); }));
        // Taken after the bar switches, which end on range index 4, labelled "All".
        if (run == 0 && !shots.empty()) {
            pump_for(100);
            save_bmp(chart, shots + L"\\chart-bar-all.bmp");
        }
        to_line.push_back(timed([&] { select_and_notify(chart, ui_chart_mode_combo, 0); }));
        if (run == 0 && !shots.empty()) {
            pump_for(100);
            save_bmp(chart, shots + L"\\chart-line-all.bmp");
        }
        close_window(ui_chart_hwnd);
    }
    say("chart open (recompute + first plot paint): median %s, target 250\n", fig(open).c_str());
    for (int item = 0; item < 5; ++item)
        say("chart switch to \"%s\": line %s, bar %s, target 30\n", ranges[item], fig(line_switch[item]).c_str(),
            fig(bar_switch[item]).c_str());
    say("chart switch to \"Bar\": %s, to \"Line\": %s, target 30\n", fig(to_bar).c_str(), fig(to_line).c_str());
}

}  // namespace

// Arguments: an optional report file, an optional screenshot folder, and a third argument "probe"
// that adds the probes after the benchmarks.
int wmain(int argc, wchar_t** argv)
{
    QueryPerformanceFrequency(&freq);
    if (argc > 1) report = _wfopen(argv[1], L"w");
    const std::wstring shots = argc > 2 ? argv[2] : L"";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // Fails when ov_settings_set_for_test refuses the closed-port settings.
    if (!start_process(std::wstring(temp) + L"zt_ui_history_bench")) {
        say("settings refused\n");
        return 1;
    }
    HWND main = ui_create_main_window(GetModuleHandleW(nullptr), nullptr, nullptr);
    if (!main) {
        say("no main window\n");
        return 1;
    }
    ShowWindow(main, SW_SHOW);
    // Waits up to 20 s for start-up work and its workers, then 200 ms more, so the first failed
    // loads do not overlap the timings.
    pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 20000);
    pump_for(200);
    say("cores: %u; %d rows over 400 days; medians of %d runs\n", std::thread::hardware_concurrency(), kRows, kRuns);
    // Built once; each open copies these rows into the worker result before its clock starts.
    const std::vector<TovaniActivityRow> rows = synthetic_rows(ov_kelvo_unix_now());
    bench_history(rows, shots);
    bench_chart(shots);
    if (argc > 3 && std::wstring(argv[3]) == L"probe") probe_history();
    DestroyWindow(main);
    // Destroying the main window first, then waiting up to 20 s for the running workers to finish.
    pump_until([] { return ui_workers_running() == 0; }, 20000);
    // Clears the poster, so nothing more is posted through post_to_main.
    ui_queue_set_poster(nullptr);
    if (report) std::fclose(report);
    // Workers of the closed-port loads may still hold library state: end without teardown.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
