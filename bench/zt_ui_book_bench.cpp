// The listing view's refill per keystroke over a 400-row book: every row through the filters
// and the search, the seller entries, the count and empty-state texts and the details of the
// selection, as the window recomputes them when the search text changes. Prints the time per
// refill; the target is under 5 ms, under wine64 too.
#include "ui/model/book_view.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<TovaniListingRow> make_book(int n)
{
    const char* statuses[] = {"live", "live", "live", "expired", "cancelled", "sold"};
    std::vector<TovaniListingRow> rows;
    for (int i = 0; i < n; ++i) {
        TovaniListingRow r;
        r.txid = std::string(60, 'a') + std::to_string(1000 + i);
        r.origin = r.txid + "_0";
        r.kind = i % 3 == 0 ? "bsv21" : "picture";
        r.status = statuses[i % 6];
        r.handle = "seller" + std::to_string(i % 37);
        r.paymail = r.handle + "@pay.example";
        r.name = "Collectible number " + std::to_string(i) + " \xc3\xa9t\xc3\xa9";
        r.sym = i % 3 == 0 ? "TK" + std::to_string(i % 11) : "";
        r.note = "A note of some length for listing " + std::to_string(i) + ", with words to search through";
        r.qty = "1";
        r.price_sats = 1000000ULL * static_cast<uint64_t>(i + 1);
        rows.push_back(r);
    }
    return rows;
}

// One keystroke's work; returns something so the compiler keeps it.
size_t refill(const std::vector<TovaniListingRow>& rows, const UiBookIndex* index, const UiBookFilters& f)
{
    const std::vector<int> shown = ui_filtered_rows(rows, f, index);
    const std::vector<std::u16string> sellers = ui_seller_entries(rows);
    const int pick = ui_seller_selection(sellers, f.seller);
    const std::string count = ui_count_text(static_cast<int>(shown.size()));
    const UiEmptyState empty = ui_empty_state(rows);
    const std::string details = ui_listing_details(rows, shown.empty() ? -1 : shown[0]);
    return shown.size() + sellers.size() + static_cast<size_t>(pick) + count.size() + empty.hint.size() +
           details.size();
}

}  // namespace

int main()
{
    const std::vector<TovaniListingRow> rows = make_book(400);
    const std::u16string typed = u"words to search";
    UiBookFilters f;
    f.status_item = 1;
    size_t sink = 0;
    const int rounds = 50;
    const UiBookIndex index = ui_book_index(rows);
    for (const UiBookIndex* with : {static_cast<const UiBookIndex*>(nullptr), &index}) {
        double worst_ms = 0, total_ms = 0;
        for (int r = 0; r < rounds; ++r) {
            for (size_t k = 1; k <= typed.size(); ++k) {
                f.search = typed.substr(0, k);
                const auto t0 = std::chrono::steady_clock::now();
                sink += refill(rows, with, f);
                const auto t1 = std::chrono::steady_clock::now();
                const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
                total_ms += ms;
                worst_ms = ms > worst_ms ? ms : worst_ms;
            }
        }
        const int n = rounds * static_cast<int>(typed.size());
        std::printf("listing view refill, 400 rows, %s: %d keystrokes, %.3f ms each, worst %.3f ms (%zu)\n",
                    with ? "search index kept per load" : "rows lowered per keystroke", n, total_ms / n, worst_ms,
                    sink % 10);
    }
    return 0;
}
