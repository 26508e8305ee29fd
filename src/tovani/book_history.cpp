/*
 * Turns replay-ordered posts into activity rows, either for one user key or for everyone.
 * tovani_history_rows builds HistoryTables once: the listing overlay with token names filled in,
 * and the listing|buyer pairs of every buy. It then walks the posts in replay order, so last_offer
 * always holds the latest buy replayed before each fill. row_of builds each row and set_side
 * assigns its side; keep_for_user then filters the rows and reshapes them from the user's view,
 * and the result is sorted newest first.
 */
#include "tovani/book_history.h"

#include "base/text.h"
#include "tovani/book_gather.h"
#include "tovani/book_overlay.h"
#include "tovani/token_meta.h"
#include "wallet/record_text.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The latest buy seen on a listing; a fill that omits sold, buyer or payment takes them from here.
struct LastOffer {
    std::string qty;
    int64_t sats = 0;
    std::string buyer;
};

// What one history pass looks up, keyed by listing txid.
struct HistoryTables {
    TovaniListingMap listings;
    // Built from the lower-cased listing and pubkey, matching the lower-cased user key.
    std::set<std::string> offer_pairs;  // listing "|" buyer key
    std::map<std::string, LastOffer> last_offer;
};

std::string seller_name(const HistoryTables& t, const std::string& listing)
{
    auto it = t.listings.find(listing);
    if (it == t.listings.end()) return {};
    // The handle is preferred over the paymail; an unknown listing gives an empty name.
    return it->second.handle.empty() ? it->second.paymail : it->second.handle;
}

// sold beats the last buy's qty; sats come from the last buy only when the fill's pay_sats is 0.
// Example: a bare fill after a buy of qty "5" for 300 sats gives qty 5 and 300 sats.
void fill_from_offer(const nlohmann::json& p, const std::string& listing, HistoryTables& t, TovaniActivityRow& row)
{
    auto last = t.last_offer.find(listing);
    bool has_last = last != t.last_offer.end();
    std::string sold = json_string_field(p, "sold");
    if (!sold.empty()) row.qty = sold;
    else if (has_last) row.qty = last->second.qty;
    if (row.sats == 0 && has_last) row.sats = last->second.sats;
    std::string buyer = json_string_field(p, "buyer");
    if (buyer.empty() && has_last) buyer = last->second.buyer;
    if (!buyer.empty()) row.counterparty = buyer;
}

void set_side(const HistoryTables& t, TovaniActivityRow& row)
{
    const std::string& type = row.type;
    // Seller-side rows drop the counterparty, except a fill, whose counterparty is the buyer;
    // buy-side rows name the listing's seller when it is known.
    if (type == "tv_list" || type == "tv_cancel" || type == "tv_fill" || type == "tv_force_cancel") {
        row.side = "sell";
        if (type != "tv_fill") row.counterparty.clear();
    } else if (type == "tv_buy" || type == "tv_offer_cancel") {
        row.side = "buy";
        std::string seller = seller_name(t, row.listing);
        if (!seller.empty()) row.counterparty = seller;
    } else {
        row.side = "book";
    }
}

TovaniActivityRow row_of(const TovaniBookPost& post, HistoryTables& t)
{
    const nlohmann::json& p = post.payload;
    TovaniActivityRow row;
    row.type = json_string_field(p, "type");
    row.txid = post.txid;
    // A listing row's listing is its own txid.
    row.listing = row.type == "tv_list" ? post.txid : lower_string(json_string_field(p, "listing"));
    row.who = json_string_field(p, "handle");
    if (row.who.empty()) row.who = json_string_field(p, "actor");
    row.pubkey = lower_string(json_string_field(p, "pubkey"));
    row.qty = json_string_field(p, "qty");
    row.sats = json_int_field(p, "pay_sats");
    // Recorded before the fill step. Because posts come in replay order, a fill reads the last buy
    // replayed before it.
    if (row.type == "tv_buy") t.last_offer[row.listing] = LastOffer{row.qty, row.sats, row.who};
    if (row.type == "tv_fill") fill_from_offer(p, row.listing, t, row);
    // Runs after the fill lookup, so a payment inherited from a buy wins over price_sats.
    if (row.sats == 0) row.sats = json_int_field(p, "price_sats");
    row.ts = post.ts;
    auto listing = t.listings.find(row.listing);
    row.origin = json_string_field(p, "origin");
    if (row.origin.empty() && listing != t.listings.end()) row.origin = listing->second.origin;
    if (listing != t.listings.end())
        row.name = listing->second.name.empty() ? listing->second.sym : listing->second.name;
    set_side(t, row);
    // open_offer is true only while the buy's txid is still among its listing's offers in the
    // overlay.
    if (row.type == "tv_buy" && listing != t.listings.end())
        for (const auto& o : listing->second.offers) row.open_offer = row.open_offer || o.txid == row.txid;
    return row;
}

// Whether the row concerns the user, turning a fill of a listing the user offered on to the
// buying side and closing the offer flag of others' offers on the user's listing.
bool keep_for_user(const HistoryTables& t, const std::string& user, TovaniActivityRow& row)
{
    // An empty user keeps every row; the user's own posts are always kept.
    if (user.empty() || row.pubkey == user) return true;
    if (row.type == "tv_fill" && t.offer_pairs.count(row.listing + "|" + user) != 0) {
        row.side = "buy";
        row.counterparty = row.who;
        row.who = "you";
        row.open_offer = false;
        return true;
    }
    auto listing = t.listings.find(row.listing);
    // Another user's buy on the user's listing is kept, with open_offer cleared.
    if (row.type == "tv_buy" && listing != t.listings.end() && listing->second.pubkey == user) {
        row.open_offer = false;
        return true;
    }
    return false;
}

// Fills and force-cancels that bind no digest change no listing, so they are no trade either.
bool counts(const TovaniBookPost& post)
{
    // Posts that bind a digest, and every type other than these two, always count.
    std::string type = json_string_field(post.payload, "type");
    return post.digest_bound || (type != "tv_fill" && type != "tv_force_cancel");
}

} // namespace

void tovani_sort_activity(std::vector<TovaniActivityRow>& rows)
{
    // Newest first, with txid descending as the tie-break.
    std::sort(rows.begin(), rows.end(), [](const TovaniActivityRow& a, const TovaniActivityRow& b) {
        if (a.ts != b.ts) return a.ts > b.ts;
        return a.txid > b.txid;
    });
}

void tovani_history_rows(const std::vector<TovaniBookPost>& posts, const std::string& user_key,
                         std::vector<TovaniActivityRow>& rows)
{
    rows.clear();
    HistoryTables t;
    tovani_book_overlay(posts, t.listings);
    for (auto& [txid, row] : t.listings)
        if (row.name.empty() || row.sym.empty()) tovani_token_meta(row.origin, row.kind, row.name, row.sym, row.icon);
    const std::string user = lower_string(user_key);
    for (const auto& post : posts) {
        if (json_string_field(post.payload, "type") != "tv_buy") continue;
        std::string listing = lower_string(json_string_field(post.payload, "listing"));
        std::string key = lower_string(json_string_field(post.payload, "pubkey"));
        if (!listing.empty() && !key.empty()) t.offer_pairs.insert(listing + "|" + key);
    }
    for (const auto& post : posts) {
        if (!counts(post)) continue;
        TovaniActivityRow row = row_of(post, t);
        if (keep_for_user(t, user, row)) rows.push_back(std::move(row));
    }
    tovani_sort_activity(rows);
}

bool tovani_book_history(std::vector<TovaniActivityRow>& rows, std::string& err, const std::string& user_key)
{
    rows.clear();
    err.clear();
    std::vector<TovaniBookPost> posts;
    // On failure, err is the gather's error and rows stay empty.
    if (!tovani_book_fetch_posts(posts, err)) return false;
    tovani_history_rows(posts, user_key, rows);
    return true;
}
