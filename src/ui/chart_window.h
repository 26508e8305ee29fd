// The History chart "OrvanetTovaniChart" and its plot child "OrvanetTovaniChartPlot": money in
// from sales and out to purchases over a chosen range, as lines or bars. Opened from the
// History window and independent of it afterwards; it recomputes from the main window's
// history rows at creation and on a combo change only. Window thread.
#pragma once

#include "ui/model/chart.h"

#include <windows.h>

#include <vector>

constexpr const wchar_t* ui_chart_class = L"OrvanetTovaniChart";
constexpr const wchar_t* ui_chart_plot_class = L"OrvanetTovaniChartPlot";
// The open Chart window; null when closed.
extern HWND ui_chart_hwnd;

// Raises the open Chart window, else creates and shows one.
void ui_open_chart();
LRESULT CALLBACK ui_chart_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ui_chart_plot_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Bins, labels, totals and the summary line from the combos' selections; repaints the plot.
void ui_chart_recompute(HWND hwnd, UiChartData& state);
// A 2-px polyline through the points.
void ui_chart_draw_series(HDC dc, const std::vector<UiChartPoint>& points, COLORREF color);
// The plot of state (null: the panel only) inside r.
void ui_draw_chart(HDC dc, const RECT& r, const UiChartData* state);
void ui_chart_layout(HWND hwnd);
