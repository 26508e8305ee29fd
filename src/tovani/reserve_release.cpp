/*
 * Chooses the reserves to release after a book load by checking each reserve's listing against the
 * book rows. A reserve stays while the user's own live row exists, or while the listing has rows
 * and none is closed. With no rows, it stays only if that listing's fetch failed. A reserve listed
 * twice in the ledger is released once.
 */
#include "tovani/reserve_release.h"

#include "base/text.h"

#include <algorithm>

namespace {

bool closed(const TovaniListingRow& row)
{
    // A cancel closes a listing only when its fee was paid.
    return row.status == "sold" || row.status == "force_cancelled" || row.status == "expired" ||
           (row.status == "cancelled" && row.fee_ok);
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Whether the reserve of this listing stays.
bool stays(const std::string& listing, const std::vector<TovaniListingRow>& rows, const std::string& user,
           const std::vector<std::string>& failed)
{
    bool matched = false, any_closed = false, mine_live = false;
    for (const auto& row : rows) {
        if (row.txid != listing) continue;
        matched = true;
        any_closed = any_closed || closed(row);
        mine_live = mine_live || (row.status == "live" && row.pubkey == user);
    }
    if (mine_live || (matched && !any_closed)) return true;
    // Failed txids are compared with the lower-cased listing, while row txids are compared
    // exactly. Rows "sold" by another seller plus "live" by the user keep the reserve.
    return !matched && contains(failed, lower_string(listing));
}

} // namespace

std::vector<std::string> tovani_reserves_to_release(const std::vector<TovaniReserve>& reserves,
                                                    const std::vector<TovaniListingRow>& rows,
                                                    const std::string& user_key,
                                                    const std::vector<std::string>& failed_txids)
{
    const std::string user = lower_string(user_key);
    std::vector<std::string> out;
    for (const auto& r : reserves) {
        if (r.listing.empty() || contains(out, r.listing)) continue;
        if (!stays(r.listing, rows, user, failed_txids)) out.push_back(r.listing);
    }
    return out;
}
