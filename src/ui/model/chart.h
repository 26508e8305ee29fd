// The History chart's numbers and shapes: the bins of a time range, the in and out series of
// fills, their labels and the summary line, and where the plot puts its bars and points.
// Amounts come from other users' posts, so every sum is taken wide and clamped to int64.
#pragma once

#include "tovani/book_rows.h"
#include "ui/model/layout.h"
#include "ui/model/local_time.h"

#include <cstdint>
#include <string>
#include <vector>

// The range combo's items, in order; "All" is preselected.
enum UiChartRangeItem { ui_chart_24h = 0, ui_chart_7d, ui_chart_30d, ui_chart_90d, ui_chart_all };

struct UiChartRange {
    int bins = 12;
    int64_t width = 86400;  // seconds per bin
    int64_t start = 0;      // start of the first bin
    bool all = false;       // every fill counts, whatever its age
};
// The bins of a range at time now; "All" spans from the earliest fill (now when none).
UiChartRange ui_chart_range(int item, int64_t now, const std::vector<TovaniActivityRow>& rows);

struct UiChartData {
    bool bars = false;
    std::vector<int64_t> in, out;      // satoshis per bin: sales in, purchases out
    std::vector<std::string> labels;   // one per bin, at its centre
    int64_t in_total = 0, out_total = 0;
    std::string summary;               // "In  ... BSV     Out  ... BSV     Gross  ... BSV"
};
// The chart for a range item and mode at time now; labels through the formatter.
UiChartData ui_chart_recompute(const std::vector<TovaniActivityRow>& rows, int range_item, bool bars, int64_t now,
                               const UiTimeFormatter& format);
// a + b and a - b without overflow, clamped to the int64 range.
int64_t ui_chart_add(int64_t a, int64_t b);
int64_t ui_chart_sub(int64_t a, int64_t b);

struct UiChartBar {
    UiRect in, out;
};
struct UiChartPoint {
    int x = 0, y = 0;
};
struct UiChartGeometry {
    bool plot = false;        // false: only the panel colour is drawn
    UiRect area;              // the plot area
    int64_t max = 1;          // the value at the top of the area
    std::vector<UiChartBar> bars;        // bar mode
    std::vector<UiChartPoint> in_line, out_line;  // line mode
    UiRect caption;           // under the plot
    std::string caption_text;
};
// The plot of data inside rect (client coordinates of the plot window).
UiChartGeometry ui_chart_geometry(const UiRect& rect, const UiChartData& data);

// Control ids of the Chart window.
enum UiChartId { ui_chart_range_combo = 1630, ui_chart_mode_combo, ui_chart_summary, ui_chart_plot, ui_chart_close };
// Where the Chart window's controls go for a client size.
std::vector<UiPlacedControl> ui_chart_layout_rects(int client_width, int client_height);
