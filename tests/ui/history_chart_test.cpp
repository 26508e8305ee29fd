// The History window's row texts and the chart's bins, totals and plot, with the clock and
// the local-time formatter injected.
#include "ui/model/amounts.h"
#include "ui/model/chart.h"
#include "ui/model/history_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// A fixed clock, so bins, labels and range starts are the same on every run.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Used to probe saturation in totals, bins and fill times.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Shows which format was asked for and for which time, whatever the machine's zone.
std::string fake_format(int64_t t, const char* format)
{
    // Labels therefore carry the requested format before the '@' and the exact instant after it,
    // and the tests compare both parts.
    return std::string(format) + "@" + std::to_string(t);
}

// Sets txid, who and qty to fixed values, so each test only sets the fields it checks.
TovaniActivityRow activity(const std::string& type, const std::string& side, int64_t sats, int64_t ts)
{
    TovaniActivityRow r;
    r.type = type;
    r.side = side;
    r.sats = sats;
    r.ts = ts;
    r.txid = "post";
    r.who = "ann";
    r.qty = "3";
    return r;
}

// Places a tv_fill `ago` seconds before kNow. A negative `ago` puts it in the future.
TovaniActivityRow fill(const std::string& side, int64_t sats, int64_t ago)
{
    return activity("tv_fill", side, sats, kNow - ago);
}

TEST(HistoryRowTexts, EveryActionLabel)
{
    struct Case {
        const char* type;
        const char* side;
        const char* label;
    };
    // Only side "buy" turns a fill into Bought; "sell" and "book" both give Sold. An unknown type
    // falls back to the raw type string.
    const Case cases[] = {
        {"tv_list", "sell", "Listed"},           {"tv_buy", "buy", "Offer"},
        {"tv_fill", "buy", "Bought"},            {"tv_fill", "sell", "Sold"},
        {"tv_fill", "book", "Sold"},             {"tv_cancel", "sell", "Unlisted"},
        {"tv_offer_cancel", "buy", "Offer cancelled"}, {"tv_force_cancel", "book", "Force-cancelled"},
        {"tv_something", "book", "tv_something"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui_history_action_label(activity(c.type, c.side, 1, 1)), c.label) << c.type;
}

TEST(HistoryRowTexts, Columns)
{
    TovaniActivityRow r = activity("tv_fill", "buy", 150000000, kNow);
    r.name = "Pepe";
    r.origin = "o_1";
    r.counterparty = "bob";
    // The fake formatter exposes the requested "%Y-%m-%d %H:%M" format and the row's exact time in
    // the when column.
    UiHistoryRowTexts t = ui_history_row_texts(r, fake_format);
    EXPECT_EQ(t.when, "%Y-%m-%d %H:%M@" + std::to_string(kNow));
    EXPECT_EQ(t.side, "Buy");
    EXPECT_EQ(t.action, "Bought");
    EXPECT_EQ(t.name, "Pepe");
    EXPECT_EQ(t.qty, "3");
    // 150000000 sats at eight decimals is 1.50000000.
    EXPECT_EQ(t.bsv, "1.50000000");
    // With a counterparty present, who joins the row's who and the counterparty with " / ".
    EXPECT_EQ(t.who, "ann / bob");
    EXPECT_EQ(t.txid, "post");

    // Second pass: a zero time and a zero amount both show "-". An empty name falls back to
    // origin, an empty counterparty leaves who alone, and the side word is capitalised.
    r.ts = 0;
    r.sats = 0;
    r.name.clear();
    r.counterparty.clear();
    r.side = "book";
    t = ui_history_row_texts(r, fake_format);
    EXPECT_EQ(t.when, "-");
    EXPECT_EQ(t.bsv, "-");
    EXPECT_EQ(t.name, "o_1");
    EXPECT_EQ(t.who, "ann");
    EXPECT_EQ(t.side, "Book");
    r.ts = kNow;
    r.side = "sell";
    t = ui_history_row_texts(r, [](int64_t, const char*) { return std::string(); });
    EXPECT_EQ(t.when, "-");  // a time the C library cannot convert
    EXPECT_EQ(t.side, "Sell");
    // With the real local-time formatter, "YYYY-MM-DD HH:MM" is 16 characters in any zone.
    EXPECT_EQ(ui_history_row_texts(r, ui_local_time_text).when.size(), 16u);
}

TEST(HistoryCancel, RefusalsAndTheOfferHexFromTheBook)
{
    // A null selection and a row without open_offer get different refusals. An empty string means
    // the cancel may go ahead.
    EXPECT_EQ(ui_history_cancel_refusal(nullptr), "Pick an open offer to cancel.");
    TovaniActivityRow r = activity("tv_buy", "buy", 10, kNow);
    EXPECT_EQ(ui_history_cancel_refusal(&r), "That row is not an open offer of yours.");
    r.open_offer = true;
    EXPECT_EQ(ui_history_cancel_refusal(&r), "");

    // Two listings share txid l1 and each holds offer p1, so the test can see which match is
    // returned.
    TovaniListingRow a, b;
    a.txid = "l1";
    b.txid = "l1";
    TovaniOffer o;
    o.txid = "p1";
    o.offer = "first";
    a.offers.push_back(o);
    o.offer = "second";
    b.offers.push_back(o);
    EXPECT_EQ(ui_history_offer_hex({a, b}, "l1", "p1"), "second");  // the last match wins
    // An unknown listing txid or offer txid yields an empty hex.
    EXPECT_EQ(ui_history_offer_hex({a, b}, "l2", "p1"), "");
    EXPECT_EQ(ui_history_offer_hex({a, b}, "l1", "p2"), "");
}

// Index of the first nonzero bin, or -1 when the fill fell outside every bin.
int nonzero_bin(const std::vector<int64_t>& series)
{
    for (size_t i = 0; i < series.size(); ++i) {
        if (series[i] != 0) return static_cast<int>(i);
    }
    return -1;
}

TEST(ChartRecompute, BinsOfEachRange)
{
    struct Case {
        const char* name;
        int item;
        int64_t ago;
        int bins;
        int bin;  // -1: not counted
        const char* format;
    };
    // 24 hours uses 24 hourly bins; 7 and 30 days use daily bins; 90 days and "all" use 12 bins
    // labelled by month. Worked example: 3 days and 1 second ago, in a 7-day range starting at
    // kNow - 7 days, sits 4 days minus 1 second in, so it lands in bin 3. 25 hours ago is before
    // the 24-hour start and is not counted. A future fill lands in the last bin.
    const Case cases[] = {
        {"24 hours, 30 minutes ago", ui_chart_24h, 30 * 60, 24, 23, "%H:00"},
        {"24 hours, 25 hours ago", ui_chart_24h, 25 * kHour, 24, -1, "%H:00"},
        {"7 days, 3 days ago", ui_chart_7d, 3 * kDay + 1, 7, 3, "%m-%d"},
        {"30 days, 31 days ago", ui_chart_30d, 31 * kDay, 30, -1, "%m-%d"},
        {"90 days, 2 days ago", ui_chart_90d, 2 * kDay, 12, 11, "%Y-%m"},
        {"90 days, 89 days ago", ui_chart_90d, 89 * kDay, 12, 0, "%Y-%m"},
        {"all, 1000 days ago", ui_chart_all, 1000 * kDay, 12, 0, "%Y-%m"},
        {"fill in the future", ui_chart_24h, -kHour, 24, 23, "%H:00"},
    };
    for (const Case& c : cases) {
        // A single 700-sat sell fill. The first label is compared only up to '@'.
        const UiChartData d = ui_chart_recompute({fill("sell", 700, c.ago)}, c.item, false, kNow, fake_format);
        ASSERT_EQ(d.in.size(), static_cast<size_t>(c.bins)) << c.name;
        ASSERT_EQ(d.labels.size(), static_cast<size_t>(c.bins)) << c.name;
        EXPECT_EQ(nonzero_bin(d.in), c.bin) << c.name;
        // The in total counts only fills that landed in a bin.
        EXPECT_EQ(d.in_total, c.bin < 0 ? 0 : 700) << c.name;
        EXPECT_EQ(d.labels[0].substr(0, d.labels[0].find('@')), c.format) << c.name;
    }
}

TEST(ChartRecompute, AllOverSixDaysHasTwelveDayBins)
{
    const std::vector<TovaniActivityRow> rows = {fill("sell", 1, 6 * kDay), fill("sell", 1, 0)};
    // Fills spanning six days make "all" use 12 one-day bins that end at kNow.
    const UiChartRange range = ui_chart_range(ui_chart_all, kNow, rows);
    EXPECT_EQ(range.bins, 12);
    EXPECT_EQ(range.width, kDay);
    EXPECT_EQ(range.start, kNow - 12 * kDay);
    const UiChartData d = ui_chart_recompute(rows, ui_chart_all, true, kNow, fake_format);
    EXPECT_TRUE(d.bars);
    // Each label is formatted at its bin's midpoint: the start plus half a day for the first, and
    // kNow minus half a day for the last.
    EXPECT_EQ(d.labels[0], "%m-%d@" + std::to_string(kNow - 12 * kDay + kDay / 2));
    EXPECT_EQ(d.labels[11], "%m-%d@" + std::to_string(kNow - kDay / 2));
    // The fill 6 days ago sits exactly 6 days after the start, in bin 6. The fill at kNow lands in
    // the last bin, 11.
    EXPECT_EQ(d.in[6], 1);  // six days after the start
    EXPECT_EQ(d.in[11], 1);

    // With no rows there are still 12 zero bins in each direction, and the labels still use the
    // day format.
    const UiChartData empty = ui_chart_recompute({}, ui_chart_all, false, kNow, fake_format);
    EXPECT_EQ(empty.in, std::vector<int64_t>(12, 0));
    EXPECT_EQ(empty.out, std::vector<int64_t>(12, 0));
    EXPECT_EQ(empty.labels[0].substr(0, 5), "%m-%d");
}

TEST(ChartRecompute, OnlyFillsWithAmountAndTimeCountBuyOutElseIn)
{
    // Worked totals: the buy fill goes out (200); the sell and book fills go in (30 + 4 = 34).
    // Zero or negative amounts, a zero time and non-fill types are all ignored.
    const std::vector<TovaniActivityRow> rows = {
        fill("buy", 200, kHour),     fill("sell", 30, kHour),         fill("book", 4, kHour),
        fill("sell", 0, kHour),      fill("sell", -5, kHour),         activity("tv_fill", "sell", 9, 0),
        activity("tv_buy", "buy", 1000, kNow - kHour), activity("tv_list", "sell", 1000, kNow - kHour),
    };
    const UiChartData d = ui_chart_recompute(rows, ui_chart_all, false, kNow, fake_format);
    EXPECT_EQ(d.in_total, 34);
    EXPECT_EQ(d.out_total, 200);
}

TEST(ChartRecompute, TheSummaryLine)
{
    const UiChartData d = ui_chart_recompute({fill("sell", 150000000, kHour), fill("buy", 200000000, kHour)},
                                             ui_chart_7d, false, kNow, fake_format);
    // Gross is in minus out: 1.5 - 2.0 = -0.5. All three amounts use eight decimals.
    EXPECT_EQ(d.summary, "In  1.50000000 BSV     Out  2.00000000 BSV     Gross  -0.50000000 BSV");
}

TEST(ChartRecompute, HugeAmountsClampInsteadOfOverflowing)
{
    // Two sells of kMax - 1 would overflow an int64, so both the total and bin 23 saturate at
    // kMax.
    const UiChartData d = ui_chart_recompute(
        {fill("sell", kMax - 1, kHour), fill("sell", kMax - 1, kHour), fill("buy", kMax, kHour)}, ui_chart_24h,
        false, kNow, fake_format);
    EXPECT_EQ(d.in_total, kMax);
    EXPECT_EQ(d.in[23], kMax);
    EXPECT_EQ(d.out_total, kMax);
    // kMax sats prints as 92233720368.54775807. With in and out both at kMax, gross is 0.
    EXPECT_EQ(d.summary, "In  92233720368.54775807 BSV     Out  92233720368.54775807 BSV     Gross  0.00000000 BSV");
    // Subtraction saturates at the int64 minimum, which formats with the extra 8 in its last
    // digit.
    EXPECT_EQ(ui_chart_sub(-5, kMax), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(format_bsv(ui_chart_sub(-5, kMax)), "-92233720368.54775808");
    EXPECT_EQ(ui_chart_add(kMax, kMax), kMax);
    // A fill time at the far end of the range still lands in a bin.
    const UiChartData far = ui_chart_recompute({activity("tv_fill", "sell", 1, kMax)}, ui_chart_all, false, kNow,
                                               fake_format);
    // A fill time of kMax is beyond kNow, yet it is counted in the last of the 12 bins.
    EXPECT_EQ(far.in[11], 1);
}

// Builds chart data directly, without recompute, with every label "L" so the caption text is
// predictable.
UiChartData chart_of(std::vector<int64_t> in, std::vector<int64_t> out, bool bars)
{
    UiChartData d;
    d.in = std::move(in);
    d.out = std::move(out);
    d.labels.assign(d.in.size(), "L");
    d.bars = bars;
    return d;
}

TEST(ChartGeometry, AllZeroSitsOnTheBaseline)
{
    const UiRect rect{0, 0, 400, 300};
    for (bool bars : {false, true}) {
        // With every value zero, the scale maximum is 1 rather than 0, and every bar top and line
        // point sits on the baseline. The plot area is inset 16 px on each side, 18 px at the top
        // and 38 px at the bottom of the 400 x 300 rect.
        const UiChartGeometry g = ui_chart_geometry(rect, chart_of(std::vector<int64_t>(5, 0),
                                                                   std::vector<int64_t>(5, 0), bars));
        ASSERT_TRUE(g.plot);
        EXPECT_EQ(g.max, 1);
        EXPECT_EQ(g.area.left, 16);
        EXPECT_EQ(g.area.top, 18);
        EXPECT_EQ(g.area.right, 384);
        EXPECT_EQ(g.area.bottom, 262);
        for (const auto& b : g.bars) {
            EXPECT_EQ(b.in.top, g.area.bottom);
            EXPECT_EQ(b.out.top, g.area.bottom);
        }
        for (const auto& p : g.in_line) EXPECT_EQ(p.y, g.area.bottom);
        EXPECT_EQ(g.caption.top, g.area.bottom + 2);
        // The caption joins the first and last labels with an arrow, followed by the legend. With
        // one bin, only one label appears.
        EXPECT_EQ(g.caption_text, "L  ->  L    in (accent) / out (muted)");
    }
}

TEST(ChartGeometry, TooSmallAPlotShowsOnlyThePanel)
{
    const UiChartData d = chart_of({1}, {2}, false);
    // A plot needs 24 px of width beyond the 16 + 16 insets, and 24 px of height beyond 18 + 18 +
    // 20; 23 px fails in either direction. An empty series never plots.
    EXPECT_FALSE(ui_chart_geometry({0, 0, 16 + 16 + 23, 300}, d).plot);
    EXPECT_FALSE(ui_chart_geometry({0, 0, 300, 18 + 18 + 20 + 23}, d).plot);
    EXPECT_TRUE(ui_chart_geometry({0, 0, 16 + 16 + 24, 18 + 18 + 20 + 24}, d).plot);
    EXPECT_FALSE(ui_chart_geometry({0, 0, 300, 300}, chart_of({}, {}, false)).plot);
}

TEST(ChartGeometry, OneBinStandsAtTheLeftEdge)
{
    // A single point sits on the left edge. 10 is the maximum, so it reaches the top, and 5 (half
    // of it) lands halfway down.
    const UiChartGeometry g = ui_chart_geometry({0, 0, 400, 300}, chart_of({10}, {5}, false));
    ASSERT_EQ(g.in_line.size(), 1u);
    EXPECT_EQ(g.in_line[0].x, g.area.left);
    EXPECT_EQ(g.in_line[0].y, g.area.top);  // the largest value reaches the top
    EXPECT_EQ(g.out_line[0].y, g.area.bottom - (g.area.bottom - g.area.top) / 2);
    EXPECT_EQ(g.caption_text, "L    in (accent) / out (muted)");
}

TEST(ChartGeometry, BarSlotsBelowSevenBecomeSix)
{
    // 12 bins over a 60-pixel plot: a slot of 5 becomes 6, bars of 2.
    const std::vector<int64_t> threes(12, 3);
    // The plot is 92 - 32 = 60 px wide, so 12 bins give a slot of 5.
    const UiChartGeometry g = ui_chart_geometry({0, 0, 92, 300}, chart_of(threes, threes, true));
    ASSERT_EQ(g.bars.size(), 12u);
    // Bin 1 starts one 6 px slot plus a 2 px offset past the left edge. The out bar starts 1 px
    // after the in bar ends and stops 5 px after the in bar's left.
    EXPECT_EQ(g.bars[1].in.left, g.area.left + 6 + 2);
    EXPECT_EQ(g.bars[1].in.right - g.bars[1].in.left, 2);
    EXPECT_EQ(g.bars[1].out.left, g.bars[1].in.right + 1);
    EXPECT_EQ(g.bars[1].out.right, g.bars[1].in.left + 5);
    // A wide plot: slot 100, bars of 48.
    const UiChartGeometry wide = ui_chart_geometry({0, 0, 1232, 300},
                                                   chart_of({0, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                            std::vector<int64_t>(12, 0), true));
    // The plot is 1232 - 32 = 1200 px wide, so each slot is 100. Bin 2 starts at 200 plus the 2 px
    // offset. Value 8 is the maximum and reaches the top, while 4 stops halfway.
    EXPECT_EQ(wide.bars[2].in.left, wide.area.left + 202);
    EXPECT_EQ(wide.bars[2].in.right - wide.bars[2].in.left, 48);
    EXPECT_EQ(wide.bars[2].in.top, wide.area.top);
    EXPECT_EQ(wide.bars[1].in.top, wide.area.bottom - (wide.area.bottom - wide.area.top) / 2);
}

TEST(ChartGeometry, HugeValuesStayInsideThePlot)
{
    // With two bins, the second point sits on the right edge. kMax / 2 lands within 1 px of the
    // middle, showing the scaling does not overflow.
    const UiChartGeometry g = ui_chart_geometry({0, 0, 400, 300}, chart_of({kMax, kMax / 2}, {1, 0}, false));
    EXPECT_EQ(g.in_line[0].y, g.area.top);
    EXPECT_NEAR(g.in_line[1].y, g.area.bottom - (g.area.bottom - g.area.top) / 2, 1);
    EXPECT_EQ(g.in_line[1].x, g.area.right);
}

TEST(HistoryLayout, ControlsFollowTheClientSize)
{
    // For a 794 x 391 client, the list is inset 16 px on each side, ends 114 px above the bottom,
    // and Close sits 10 px below it.
    const auto rects = ui_history_layout_rects(810 - 16, 430 - 39);
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[1].id, ui_history_list);
    EXPECT_EQ(rects[1].rect.right, 16 + 794 - 32);
    EXPECT_EQ(rects[1].rect.bottom, 52 + 391 - 114);
    EXPECT_EQ(rects[5].id, ui_history_close);
    EXPECT_EQ(rects[5].rect.left, 446);
    EXPECT_EQ(rects[5].rect.top, 52 + 277 + 10);
    const auto tiny = ui_history_layout_rects(10, 10);
    // A tiny client still gives the list 80 x 80.
    EXPECT_EQ(tiny[1].rect.right - tiny[1].rect.left, 80);
    EXPECT_EQ(tiny[1].rect.bottom - tiny[1].rect.top, 80);
}

TEST(ChartLayout, ThePlotTakesTheRest)
{
    const auto rects = ui_chart_layout_rects(704, 441);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[3].id, ui_chart_plot);
    // The plot is 704 - 32 = 672 px wide and 441 - 158 = 283 px high. The following rect begins at
    // 373.
    EXPECT_EQ(rects[3].rect.right - rects[3].rect.left, 672);
    EXPECT_EQ(rects[3].rect.bottom - rects[3].rect.top, 441 - 158);
    EXPECT_EQ(rects[4].rect.top, 441 - 158 + 90);
    // With a 0 x 0 client, the plot bottom is still 160, so the plot keeps a minimum height.
    EXPECT_EQ(ui_chart_layout_rects(0, 0)[3].rect.bottom, 80 + 80);
}

} // namespace
