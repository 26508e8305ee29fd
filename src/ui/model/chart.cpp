/*
 * Turns activity rows into the History chart in three steps. ui_chart_range picks the bins for a
 * range item. ui_chart_recompute sums fill amounts into per-bin in and out series and builds the
 * labels and summary. ui_chart_geometry maps that data onto a rectangle as bars or line points.
 * Sums and positions pass through 128-bit intermediates clamped back to int64, so large amounts
 * saturate instead of wrapping.
 */
#include "ui/model/chart.h"

#include "ui/model/amounts.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 604800;

int64_t clamp_wide(__int128 v)
{
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Skips rows that are not fills or have no positive time. With no such fill it returns now, so an
// All range has zero span and falls back to one-day bins.
int64_t earliest_fill(const std::vector<TovaniActivityRow>& rows, int64_t now)
{
    int64_t earliest = 0;
    for (const auto& r : rows) {
        if (r.type == "tv_fill" && r.ts > 0 && (earliest == 0 || r.ts < earliest)) earliest = r.ts;
    }
    return earliest == 0 ? now : earliest;
}

const char* label_format(int64_t width)
{
    if (width >= kWeek) return "%Y-%m";
    if (width < kDay) return "%H:00";
    return "%m-%d";
}

// The bin of ts, clamped into the range (later fills fall into the last bin).
int bin_of(int64_t ts, const UiChartRange& range)
{
    // Done in 128 bits so ts - start cannot overflow. A fill before start gives a bin at or below
    // 0 and lands in bin 0.
    const __int128 bin = (static_cast<__int128>(ts) - range.start) / range.width;
    if (bin < 0) return 0;
    if (bin > range.bins - 1) return range.bins - 1;
    return static_cast<int>(bin);
}

} // namespace

int64_t ui_chart_add(int64_t a, int64_t b)
{
    return clamp_wide(static_cast<__int128>(a) + b);
}

int64_t ui_chart_sub(int64_t a, int64_t b)
{
    return clamp_wide(static_cast<__int128>(a) - b);
}

UiChartRange ui_chart_range(int item, int64_t now, const std::vector<TovaniActivityRow>& rows)
{
    // bins, bin width, and how far back the first bin starts (90 days: 84 days of bins).
    struct Fixed {
        int bins;
        int64_t width, span;
    };
    static const Fixed fixed[] = {
        {24, kHour, kDay}, {7, kDay, 7 * kDay}, {30, kDay, 30 * kDay}, {12, kWeek, 90 * kDay}};
    UiChartRange r;
    // Items 0..3 index the fixed table. Any other item, not only ui_chart_all, becomes the All
    // range with the default 12 bins.
    if (item >= ui_chart_24h && item <= ui_chart_90d) {
        const Fixed& f = fixed[item];
        r.bins = f.bins;
        r.width = f.width;
        r.start = ui_chart_sub(now, f.span);
        return r;
    }
    r.all = true;
    // The width is a twelfth of the time since the earliest fill, with a one-day minimum. A first
    // fill 30 days back gives 216000 s bins. One 2 days back gives 86400 s bins starting 12 days
    // back.
    r.width = std::max<int64_t>(ui_chart_sub(now, earliest_fill(rows, now)) / 12, kDay);
    // Start is rebuilt from the truncated width, so it can sit up to 11 s after the earliest fill;
    // bin_of puts such a fill into bin 0.
    r.start = ui_chart_sub(now, clamp_wide(static_cast<__int128>(r.width) * 12));
    return r;
}

UiChartData ui_chart_recompute(const std::vector<TovaniActivityRow>& rows, int range_item, bool bars, int64_t now,
                               const UiTimeFormatter& format)
{
    const UiChartRange range = ui_chart_range(range_item, now, rows);
    UiChartData d;
    d.bars = bars;
    d.in.assign(range.bins, 0);
    d.out.assign(range.bins, 0);
    d.labels.assign(range.bins, std::string());
    for (const auto& r : rows) {
        if (r.type != "tv_fill" || r.sats <= 0 || r.ts <= 0) continue;
        if (!range.all && r.ts < range.start) continue;
        const int bin = bin_of(r.ts, range);
        // A buy side counts as money out. Every other side, including an empty one, counts as in.
        const bool out = r.side == "buy";
        std::vector<int64_t>& series = out ? d.out : d.in;
        int64_t& total = out ? d.out_total : d.in_total;
        series[bin] = ui_chart_add(series[bin], r.sats);
        total = ui_chart_add(total, r.sats);
    }
    const char* fmt = label_format(range.width);
    for (int i = 0; i < range.bins; ++i) {
        const __int128 centre =
            static_cast<__int128>(range.start) + range.width / 2 + static_cast<__int128>(i) * range.width;
        if (format) d.labels[i] = format(clamp_wide(centre), fmt);
    }
    d.summary = "In  " + format_bsv(d.in_total) + " BSV     Out  " + format_bsv(d.out_total) + " BSV     Gross  " +
                format_bsv(ui_chart_sub(d.in_total, d.out_total)) + " BSV";
    return d;
}

namespace {

int value_y(const UiRect& area, int64_t v, int64_t max)
{
    const __int128 height = area.bottom - area.top;
    // Negative values draw at the bottom, and the 128-bit height * v cannot overflow. Height 100,
    // v 50 and max 200 give bottom - 25.
    return static_cast<int>(area.bottom - height * std::max<int64_t>(v, 0) / max);
}

std::string caption_text(const std::vector<std::string>& labels)
{
    std::string text = labels.empty() ? std::string() : labels.front();
    if (labels.size() >= 2) text += "  ->  " + labels.back();
    return text + "    in (accent) / out (muted)";
}

void place_bars(UiChartGeometry& g, const UiChartData& d, int bins)
{
    const int width = g.area.right - g.area.left;
    int slot = width / bins;
    if (slot < 7) slot = 6;
    // Each slot holds an in bar and an out bar side by side, 1 px apart, after a 2 px left margin.
    // Width 600 over 12 bins gives slots of 50 and bars of 23.
    const int bar = std::max((slot - 4) / 2, 2);
    for (int i = 0; i < bins; ++i) {
        const int x = g.area.left + i * slot + 2;
        UiChartBar b;
        b.in = {x, value_y(g.area, d.in[i], g.max), x + bar, g.area.bottom};
        b.out = {x + bar + 1, value_y(g.area, d.out[i], g.max), x + 2 * bar + 1, g.area.bottom};
        g.bars.push_back(b);
    }
}

std::vector<UiChartPoint> line_points(const UiRect& area, const std::vector<int64_t>& series, int64_t max)
{
    const int bins = static_cast<int>(series.size());
    const int width = area.right - area.left;
    std::vector<UiChartPoint> points;
    for (int i = 0; i < bins; ++i) {
        // Points spread from the left edge to the right edge: 3 bins on width 200 sit at 0, 100
        // and 200. A single bin sits at the left edge.
        const int x = bins == 1 ? area.left : area.left + static_cast<int>(int64_t{i} * width / (bins - 1));
        points.push_back({x, value_y(area, series[i], max)});
    }
    return points;
}

} // namespace

UiChartGeometry ui_chart_geometry(const UiRect& rect, const UiChartData& data)
{
    UiChartGeometry g;
    const int bins = static_cast<int>(std::min(data.in.size(), data.out.size()));
    if (bins == 0) return g;
    g.area = {rect.left + 16, rect.top + 18, rect.right - 16, rect.bottom - 18 - 20};
    if (g.area.right - g.area.left < 24 || g.area.bottom - g.area.top < 24) return g;
    g.plot = true;
    // Max starts at 1, so an all-zero chart divides by 1 and draws flat along the bottom.
    for (int i = 0; i < bins; ++i) g.max = std::max({g.max, data.in[i], data.out[i]});
    if (data.bars) place_bars(g, data, bins);
    else {
        g.in_line = line_points(g.area, data.in, g.max);
        g.out_line = line_points(g.area, data.out, g.max);
    }
    g.caption = {rect.left, g.area.bottom + 2, rect.right, rect.bottom};
    g.caption_text = caption_text(data.labels);
    return g;
}

std::vector<UiPlacedControl> ui_chart_layout_rects(int client_width, int client_height)
{
    const int w = std::max(client_width - 32, 80);
    const int h = std::max(client_height - 158, 80);
    return {
        {ui_chart_range_combo, {16, 14, 16 + 160, 14 + 26}},
        {ui_chart_mode_combo, {188, 14, 188 + 120, 14 + 26}},
        {ui_chart_summary, {16, 48, 16 + w, 48 + 28}},
        {ui_chart_plot, {16, 80, 16 + w, 80 + h}},
        {ui_chart_close, {16, h + 90, 16 + 120, h + 90 + 34}},
    };
}
