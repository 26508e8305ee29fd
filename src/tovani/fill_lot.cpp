/*
 * Decides which coin in the seller's wallet is a listing's lot before a fill is built. The reserve
 * ledger is read first under the state lock, and when it holds the listing no request is made at
 * all. Otherwise the listing transaction is fetched and re-accepted. The candidate is accepted
 * only if it equals the utxo of this wallet's own digest-bound listing post, or of the wallet's
 * latest such fill on the listing found by gathering the book.
 */
#include "tovani/fill_lot.h"

#include "base/held.h"
#include "base/text.h"
#include "chain/outpoint.h"
#include "coins/reserve_ledger.h"
#include "tovani/book_accept.h"
#include "tovani/book_gather.h"
#include "wallet/wallet_keys.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include <mutex>

using nlohmann::json;

namespace {

std::string text_field(const json& doc, const char* key)
{
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The post is the wallet's own, of the type, binds its digest and names the listing.
bool own_post(const TovaniBookPost& post, const char* type, const std::string& pubkey)
{
    // Type, digest binding and poster key must all match. An empty wallet key never counts as the
    // wallet's own.
    return post.digest_bound && text_field(post.payload, "type") == type && !pubkey.empty() &&
           lower_string(text_field(post.payload, "pubkey")) == pubkey;
}

bool own_listing_post(const std::string& listing, const std::string& pubkey, json& payload)
{
    json tx;
    TovaniBookPost post;
    if (!tovani_fetch_tx_json(listing, tx)) return false;
    // The listing is fetched and accepted again, so the payload comes only from a post that passes
    // acceptance and belongs to this wallet.
    if (!tovani_accept_post(listing, tx, ov_kelvo_unix_now(), post)) return false;
    if (!own_post(post, "tv_list", pubkey)) return false;
    payload = post.payload;
    return true;
}

// The utxo of the wallet's latest verified fill on the listing; "" when none.
std::string own_latest_fill_utxo(const std::string& listing, const std::string& pubkey)
{
    std::vector<TovaniBookPost> posts;
    std::string err;
    // A failed gather yields "", so only the listing post's own utxo can then match.
    if (!tovani_book_fetch_posts(posts, err)) return "";
    std::string utxo;
    for (const TovaniBookPost& post : posts) {
        if (!own_post(post, "tv_fill", pubkey)) continue;
        if (lower_string(text_field(post.payload, "listing")) != listing) continue;
        // Later posts overwrite earlier ones, so the last fill in gather order wins.
        utxo = ov_kelvo_utxo_key(text_field(post.payload, "utxo"));
    }
    return utxo;
}

}  // namespace

bool tovani_fill_lot(const std::string& listing_in, const std::string& candidate, std::string& lot_key,
                     std::string& origin, bool& reserved)
{
    const std::string listing = lower_string(listing_in);
    lot_key.clear();
    origin.clear();
    reserved = false;
    std::string pubkey;
    {
        // The ledger and the wallet key are read under the lock, which is released before any
        // request.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        std::vector<TovaniReserve> reserves;
        ov_kelvo_load_tovani_reserves(reserves);
        for (const TovaniReserve& r : reserves) {
            // Each matching entry overwrites the last, so the ledger's final entry for the listing
            // wins.
            if (r.listing != listing) continue;
            lot_key = r.utxo;
            origin = r.origin;
            reserved = true;
        }
        pubkey = lower_string(ov_kelvo_wallet_pubkey());
    }
    if (reserved) return true;
    json payload;
    if (!own_listing_post(listing, pubkey, payload)) return false;
    origin = text_field(payload, "origin");
    // The listing post's utxo is tried first, and the book is gathered only when it differs from
    // the candidate.
    if (ov_kelvo_utxo_key(text_field(payload, "utxo")) == candidate ||
        own_latest_fill_utxo(listing, pubkey) == candidate)
        lot_key = candidate;
    return !lot_key.empty();
}
