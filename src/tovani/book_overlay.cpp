/*
 * Replays accepted posts, in order, into listings keyed by the txid of their "tv_list" post. A
 * "tv_list" post creates a row. Any other post reaches only the listing its "listing" field names,
 * and apply_post dispatches on "type" to cancel, force-cancel, fill, add an offer or withdraw one.
 * Keys and outpoints are lower-cased before they are compared. One Architects cache is shared
 * across a replay, so the architects list is requested at most once unless the request fails. The
 * integer parser and the price scaler used elsewhere in the book live here too.
 */
#include "tovani/book_overlay.h"

#include "base/settings.h"
#include "base/text.h"
#include "tovani/http_json.h"
#include "tovani/post_read.h"
#include "wallet/record_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <set>

namespace {

std::string text_of(const nlohmann::json& p, const char* key)
{
    return json_string_field(p, key);
}

std::string lower_of(const nlohmann::json& p, const char* key)
{
    return lower_string(json_string_field(p, key));
}

// A JSON number as an unsigned price: integers as they are (negative ones 0), reals truncated.
bool price_of(const nlohmann::json& v, uint64_t& price)
{
    // Examples: -5 gives 0, 12.9 gives 12, and NaN or a double at or above 2^64 gives 0. A string
    // or null leaves price untouched and returns false.
    if (v.is_number_unsigned()) price = v.get<uint64_t>();
    else if (v.is_number_integer()) price = v.get<int64_t>() < 0 ? 0 : static_cast<uint64_t>(v.get<int64_t>());
    else if (v.is_number_float()) {
        double d = v.get<double>();
        price = (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) ? 0 : static_cast<uint64_t>(d);
    } else return false;
    return true;
}

uint64_t member_price(const nlohmann::json& p, const char* key)
{
    uint64_t price = 0;
    // A missing member, or one that is not a number, reads as 0.
    if (p.is_object() && p.contains(key)) price_of(p[key], price);
    return price;
}

// The architects' keys, fetched once per replay; a failed fetch is tried again next time.
struct Architects {
    bool loaded = false;
    std::set<std::string> keys;
};

bool architect(Architects& a, const std::string& key)
{
    // The keys are cached only from a well-formed answer. After a failed request loaded stays
    // false, this force-cancel is ignored, and the next force-cancel in the same replay asks
    // again.
    if (!a.loaded) {
        nlohmann::json doc;
        std::string url = ov_settings()->home_base + "/api/paymail/architects";
        if (!tovani_http_get_json(url, doc, 12) || !doc.is_object() || !doc.contains("pubkeys") ||
            !doc["pubkeys"].is_array())
            return false;
        for (const auto& k : doc["pubkeys"])
            if (k.is_string()) a.keys.insert(lower_string(k.get<std::string>()));
        a.loaded = true;
    }
    // The caller passes an already lower-cased key, matching the lower-cased stored keys. An empty
    // key never matches.
    return !key.empty() && a.keys.count(key) != 0;
}

void add_listing(const TovaniBookPost& post, TovaniListingMap& listings)
{
    const nlohmann::json& p = post.payload;
    TovaniListingRow row;
    row.txid = post.txid;
    row.origin = text_of(p, "origin");
    row.kind = text_of(p, "kind");
    row.utxo = lower_of(p, "utxo");
    row.qty = text_of(p, "qty");
    row.note = text_of(p, "note");
    row.pay_addr = text_of(p, "pay_addr");
    row.ord_addr = text_of(p, "ord_addr");
    row.handle = json_string_field(p, "handle");
    if (row.handle.empty()) row.handle = text_of(p, "actor");
    row.paymail = text_of(p, "paymail");
    row.pubkey = lower_of(p, "pubkey");
    row.name = text_of(p, "name");
    row.sym = text_of(p, "sym");
    row.icon = text_of(p, "icon");
    row.price_sats = member_price(p, "price_sats");
    row.ts = post.ts;
    row.exp = json_int_field(p, "exp");
    // Example: a post at ts 1000 with no exp, or with exp 0 or negative, expires at 1000 + 2419200
    // = 2420200.
    if (row.exp < 1) row.exp = row.ts + tovani_listing_lifetime_s;
    row.fee_ok = tovani_listing_fee_paid(post.tx) || tovani_is_own_reserve(post.txid);
    // A listing that shows no fee is not believed, however its transaction is shaped.
    row.status = row.fee_ok ? "live" : "cancelled";
    // Rows without an origin or a utxo are dropped. A repeated txid overwrites the earlier row.
    if (row.origin.empty() || row.utxo.empty()) return;
    listings[row.txid] = std::move(row);
}

// The quantity left after a fill, falling back on the last offer when the fill claims more
// than was listed and names no sold quantity.
std::string filled_qty(const nlohmann::json& p, const TovaniListingRow& row, uint64_t e)
{
    std::string qty = text_of(p, "qty");
    // Example: listed qty 10, a fill claiming 15 with no "sold" field, and a last offer for 4
    // leave 10 − 4 = 6. With a last offer for 12 the result is "0". A fill naming "sold", or one
    // not above the listed qty, keeps its own qty.
    if (!text_of(p, "sold").empty() || e == 0 || tovani_parse_uint(qty) <= e) return qty;
    uint64_t o = row.offers.empty() ? 0 : tovani_parse_uint(row.offers.back().qty);
    return o < e ? std::to_string(e - o) : "0";
}

void apply_fill(const TovaniBookPost& post, const std::string& key, TovaniListingRow& row)
{
    const nlohmann::json& p = post.payload;
    // Only a digest-bound fill posted under the seller's own key changes the listing, and only
    // while it is live.
    if (!post.digest_bound || key.empty() || key != row.pubkey || row.status != "live") return;
    uint64_t e = tovani_parse_uint(row.qty);
    std::string qty = filled_qty(p, row, e);
    // An explicit price replaces the old one; a value that is not a number leaves it as it was.
    // Otherwise the price scales with what remains, e.g. 1000 sats for 10 with 4 left gives 400.
    if (p.contains("price_sats")) {
        price_of(p["price_sats"], row.price_sats);
    } else {
        uint64_t n = tovani_parse_uint(qty);
        if (e > 0 && n < e) row.price_sats = tovani_scale_price(row.price_sats, n, e);
    }
    row.qty = qty;
    row.utxo = lower_of(p, "utxo");
    // Every fill, partial or whole, drops all open offers on the listing.
    row.offers.clear();
    // An empty or zero qty, or no new utxo, marks the listing sold with qty "0" and no utxo, and
    // the book view then leaves it out.
    if (row.qty.empty() || row.qty == "0" || row.utxo.empty()) {
        row.status = "sold";
        row.qty = "0";
        row.utxo.clear();
    }
}

void add_offer(const TovaniBookPost& post, const std::string& key, TovaniListingRow& row)
{
    const nlohmann::json& p = post.payload;
    TovaniOffer offer;
    offer.txid = post.txid;
    offer.handle = text_of(p, "handle");
    if (offer.handle.empty()) offer.handle = text_of(p, "actor");
    offer.pubkey = key;
    offer.qty = text_of(p, "qty");
    offer.pay_sats = json_int_field(p, "pay_sats");
    // A pay_sats posted as a string is forced to 0.
    if (p.contains("pay_sats") && p["pay_sats"].is_string()) offer.pay_sats = 0;
    offer.buyer_ord = text_of(p, "buyer_ord");
    offer.offer = text_of(p, "offer");
    offer.ts = post.ts;
    row.offers.push_back(std::move(offer));
}

void apply_post(const TovaniBookPost& post, TovaniListingRow& row, Architects& architects)
{
    const nlohmann::json& p = post.payload;
    const std::string type = text_of(p, "type");
    const std::string key = lower_of(p, "pubkey");
    // A cancel needs the seller's own key. The non-empty check keeps an empty poster key from
    // matching an empty seller key.
    if (type == "tv_cancel" && !key.empty() && key == row.pubkey) {
        row.status = "cancelled";
        row.offers.clear();
    } else if (type == "tv_force_cancel" && post.digest_bound && architect(architects, key)) {
        row.status = "force_cancelled";
        row.offers.clear();
    } else if (type == "tv_fill") {
        apply_fill(post, key, row);
    } else if (type == "tv_buy") {
        add_offer(post, key, row);
    } else if (type == "tv_offer_cancel") {
        const std::string offer = lower_of(p, "offer");
        auto& offers = row.offers;
        // Removes every offer with the named txid that the same buyer key posted. An offer-cancel
        // from another key removes none.
        offers.erase(std::remove_if(offers.begin(), offers.end(),
                                    [&](const TovaniOffer& o) { return tovani_offer_matches(o, offer, key); }),
                     offers.end());
    }
}

} // namespace

uint64_t tovani_parse_uint(const std::string& text)
{
    // Examples: " +42abc" gives 42; "-3", "" and "abc" give 0; "18446744073709551616" overflows to
    // 0, while "18446744073709551615" is kept.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') return 0;
        ++i;
    }
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        uint64_t d = static_cast<uint64_t>(text[i] - '0');
        if (v > (UINT64_MAX - d) / 10) return 0;
        v = v * 10 + d;
    }
    return digits == 0 ? 0 : v;
}

bool tovani_offer_matches(const TovaniOffer& offer, const std::string& cancel_txid, const std::string& cancel_key)
{
    return offer.txid == cancel_txid && !offer.pubkey.empty() && !cancel_key.empty() && offer.pubkey == cancel_key;
}

uint64_t tovani_scale_price(uint64_t price, uint64_t n, uint64_t e)
{
    if (e == 0) return price;
    // The 128-bit product keeps price * n exact before the division. The quotient fits 64 bits
    // when n is at most e, as apply_fill passes it.
    unsigned __int128 product = static_cast<unsigned __int128>(price) * n;
    return static_cast<uint64_t>(product / e);
}

void tovani_book_overlay(const std::vector<TovaniBookPost>& posts, TovaniListingMap& listings)
{
    listings.clear();
    // Each replay starts with an empty cache, so every replay asks for the architects list afresh.
    Architects architects;
    for (const auto& post : posts) {
        const std::string type = text_of(post.payload, "type");
        if (type == "tv_list") {
            add_listing(post, listings);
            continue;
        }
        // Posts naming an unknown listing are ignored, including any whose "tv_list" post comes
        // later in replay order.
        auto it = listings.find(lower_of(post.payload, "listing"));
        if (it != listings.end()) apply_post(post, it->second, architects);
    }
}
