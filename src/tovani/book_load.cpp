/*
 * Builds the rows the book view shows. tovani_book_load gathers the accepted posts and replays
 * them through the overlay into a listing map keyed by txid. tovani_book_rows then expires,
 * filters and orders those rows, and any row still missing a name, symbol or icon has its token
 * metadata looked up. Offer locks are released only after a load in which no candidate post failed
 * to fetch, because a post that is absent might be the one that keeps an offer open.
 */
#include "tovani/book_load.h"

#include "base/clock.h"
#include "tovani/book_gather.h"
#include "tovani/book_overlay.h"
#include "tovani/offer_release.h"
#include "tovani/token_meta.h"

#include <algorithm>

void tovani_sort_listings(std::vector<TovaniListingRow>& rows)
{
    // The stable sort keeps the map's ascending txid order among listings with equal ts.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TovaniListingRow& a, const TovaniListingRow& b) { return a.ts > b.ts; });
}

std::vector<TovaniListingRow> tovani_book_rows(TovaniListingMap listings, int64_t now)
{
    std::vector<TovaniListingRow> rows;
    for (auto& [txid, row] : listings) {
        // Expiry is applied before the filter, so an expired listing that still has qty is kept
        // and shown as "expired". An exp of 0 or less never expires here.
        if (row.status == "live" && row.exp > 0 && row.exp < now) row.status = "expired";
        if (tovani_parse_uint(row.qty) == 0 || row.status == "sold") continue;
        rows.push_back(std::move(row));
    }
    tovani_sort_listings(rows);
    return rows;
}

bool tovani_book_load(std::vector<TovaniListingRow>& rows, std::string& err, std::vector<std::string>& failed_txids)
{
    rows.clear();
    err.clear();
    std::vector<TovaniBookPost> posts;
    if (!tovani_book_fetch_posts(posts, err, failed_txids)) return false;
    TovaniListingMap listings;
    tovani_book_overlay(posts, listings);
    rows = tovani_book_rows(std::move(listings), ov_kelvo_unix_now());
    for (auto& row : rows)
        if (row.name.empty() || row.sym.empty() || row.icon.empty())
            tovani_token_meta(row.origin, row.kind, row.name, row.sym, row.icon);
    // With failed txids present, the closed offers are left locked, since their closing posts may
    // be among the missing ones.
    if (failed_txids.empty()) tovani_release_closed_offers(posts, rows);
    return true;
}

bool tovani_book_load(std::vector<TovaniListingRow>& rows, std::string& err)
{
    std::vector<std::string> failed;
    return tovani_book_load(rows, err, failed);
}
