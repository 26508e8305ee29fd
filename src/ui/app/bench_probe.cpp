/*
 * Times the window thread for a benchmark build. ui_bench_start takes the counter frequency and a
 * start mark, and hooks list_painted to the list's post-paint. ui_bench_shown records window
 * creation. ui_bench_dispatch wraps each translate-and-dispatch in two counter readings and files
 * the span under the name kind_of gives it. All figures sit in file-scope state shared by these
 * calls, so ui_bench_start has to run first or ms_between has no frequency to divide by.
 * ui_bench_write dumps every kind as JSON at the end.
 */
#include "bench_probe.h"

#include "ui/main_window.h"
#include "ui/model/worker_queue.h"
#include "ui/test_seams.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

// Per-kind tally: the longest span, the number of spans, and a histogram in which bucket b counts
// spans below the b-th limit in record but not below the one before; bucket 7 holds spans of 100
// ms and over.
struct Kind {
    double max_ms = 0;
    long count = 0;
    long buckets[8] = {};  // below 1, 2, 5, 10, 20, 50, 100 ms, and the rest
};

LARGE_INTEGER freq{};
LARGE_INTEGER create_start{};
// Set by ui_bench_shown; first_paint_ms is only looked for after it, so paints during creation
// never count as the first full paint.
bool shown = false;
double first_paint_ms = -1;     // process creation to the first moment no paint was pending
double create_ms = 0;           // CreateWindowExW, the creation handler included
std::map<std::string, Kind> kinds;
LARGE_INTEGER keystroke_start{};  // a search keystroke whose list repaint has not ended yet; 0 none

// Turns two performance-counter readings into milliseconds; with freq 10,000,000, a difference of
// 25,000 ticks gives 2.5 ms.
double ms_between(LARGE_INTEGER a, LARGE_INTEGER b)
{
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Milliseconds since the process was created, by the system clock.
double since_process_start()
{
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER c{}, n{};
    c.LowPart = created.dwLowDateTime;
    c.HighPart = created.dwHighDateTime;
    n.LowPart = now.dwLowDateTime;
    n.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-ns units, so 10,000 of them make a millisecond; this span runs from
    // process creation, not from ui_bench_start.
    return static_cast<double>(n.QuadPart - c.QuadPart) / 10000.0;
}

// Names the bucket a dispatched message is tallied under: timers by id, the app's posted messages
// by meaning, paints by whether they hit the list control, and anything else by hex number. The
// start-up label lasts until first_paint_ms is set, which keeps the heavy first paints apart from
// steady-state ones.
std::string kind_of(const MSG& msg)
{
    switch (msg.message) {
    case WM_TIMER:
        switch (msg.wParam) {
        case ui_timer_busy: return "busy animation (timer 81)";
        case ui_timer_status: return "status dots (timer 82)";
        case ui_timer_reload: return "reload tick (timer 85)";
        case ui_timer_alert: return "alert flashing (timer 84)";
        default: return "other timers";
        }
    case ui_msg_book_loaded: return "book loaded";
    case ui_msg_connect_done: return "connect result";
    case ui_msg_wallet_status: return "wallet status";
    case ui_msg_status_text: return "status line";
    case ui_msg_update_result: return "update result";
    case ui_msg_thumbs_ready: return "thumbnails ready";
    case WM_CHAR: return "keystroke";
    case WM_PAINT: {
        // Until the window has painted once, the first paints draw everything: start-up, not a wait.
        const std::string what = msg.hwnd == ui_main_control(ui_ctl_listings) ? "list" : "other";
        return "paint (" + what + (first_paint_ms < 0 ? ", start-up)" : ")");
    }
    default: {
        // 48 bytes hold the longest form, "start-up message 0x" plus up to 8 hex digits; snprintf
        // would cut anything longer.
        char name[48];
        std::snprintf(name, sizeof name, "%s message 0x%04x", first_paint_ms < 0 ? "start-up" : "other",
                      static_cast<unsigned>(msg.message));
        return name;
    }
    }
}

// Keeps the max, counts the span and bins it. For 7.3 ms the loop passes the limits 1, 2 and 5 and
// stops at 10, so b is 3, the below-10 bucket; 100 ms or more leaves b at 7.
void record(const std::string& kind, double ms)
{
    Kind& k = kinds[kind];
    k.max_ms = ms > k.max_ms ? ms : k.max_ms;
    ++k.count;
    const double limits[] = {1, 2, 5, 10, 20, 50, 100};
    int b = 0;
    while (b < 7 && ms >= limits[b]) ++b;
    ++k.buckets[b];
}

// The end of the list's paint: a keystroke in the search box is done once the list shows it.
void list_painted()
{
    // A list repaint with no pending keystroke is not timed, and clearing the mark means only the
    // first repaint after a keystroke closes its span.
    if (keystroke_start.QuadPart == 0) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    record("keystroke to list repaint", ms_between(keystroke_start, now));
    keystroke_start.QuadPart = 0;
}

bool search_keystroke(const MSG& msg)
{
    // The null check stops a thread message, which has no window, from matching a control lookup
    // that came back null.
    return msg.message == WM_CHAR && msg.hwnd && msg.hwnd == ui_main_control(ui_ctl_search);
}

}  // namespace

void ui_bench_start()
{
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&create_start);
    ui_list_postpaint_for_bench(list_painted);
}

void ui_bench_shown()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    create_ms = ms_between(create_start, now);
    record("window creation", create_ms);
    shown = true;
}

void ui_bench_dispatch(const MSG& msg)
{
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    // The mark is taken before dispatch, so the keystroke span covers the keystroke's own handling
    // as well as the repaint; a second keystroke before the repaint moves the mark forward.
    if (search_keystroke(msg)) keystroke_start = a;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    QueryPerformanceCounter(&b);
    record(kind_of(msg), ms_between(a, b));
    // The first dispatch after showing that leaves no paint queued marks the first full paint,
    // measured from process creation; it is taken once, because first_paint_ms is no longer
    // negative afterwards.
    if (shown && first_paint_ms < 0 && !(HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT))
        first_paint_ms = since_process_start();
}

void ui_bench_write()
{
    char path[1024] = {};
    // Nothing is written unless ZT_UI_BENCH_OUT is set and non-empty.
    if (!GetEnvironmentVariableA("ZT_UI_BENCH_OUT", path, sizeof path)) return;
    FILE* f = std::fopen(path, "w");
    if (!f) return;
    // first_full_paint_ms stays -1 when the queue never emptied of paints after showing; kinds
    // come out in the map's sorted name order.
    std::fprintf(f, "{\"first_full_paint_ms\":%.1f,\"create_ms\":%.1f,\"kinds\":{", first_paint_ms, create_ms);
    bool first = true;
    for (const auto& [name, k] : kinds) {
        std::fprintf(f, "%s\"%s\":{\"count\":%ld,\"max_ms\":%.2f,\"hist\":[", first ? "" : ",", name.c_str(), k.count,
                     k.max_ms);
        for (int i = 0; i < 8; ++i) std::fprintf(f, "%s%ld", i ? "," : "", k.buckets[i]);
        std::fprintf(f, "]}");
        first = false;
    }
    std::fprintf(f, "}}\n");
    std::fclose(f);
}
