/*
 * Frees the offer locks held by this wallet's own "tv_buy" posts once those offers can no longer
 * complete. open_offer_inputs first gathers the inputs of own offers that are still open: on a
 * live row, spending that row's lot, and with the lot not reported gone. The posts are then
 * walked, and every input of an own offer outside that set is queued. The queued inputs are
 * removed in one call under ov_kelvo_state_lock. Keys are compared after lowering their case.
 */
#include "tovani/offer_release.h"

#include "base/held.h"
#include "coins/offer_locks.h"
#include "tovani/offer_checks.h"
#include "wallet/wallet_keys.h"

#include <mutex>
#include <set>

namespace {

// ASCII-only lowering, so hex keys of either case compare equal.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> offer_inputs(const std::string& offer_hex)
{
    std::vector<std::string> outpoints;
    // Wraps the hex in the {"offer": ...} object that ov_kelvo_offer_outpoints reads.
    ov_kelvo_offer_outpoints(nlohmann::json{{"offer", offer_hex}}.dump(), outpoints);
    return outpoints;
}

std::string text_member(const nlohmann::json& payload, const char* key)
{
    // A non-object payload, or a member that is missing or not a string, gives "", so a malformed
    // post never matches "tv_buy" or the wallet key.
    auto it = payload.is_object() ? payload.find(key) : payload.end();
    return it != payload.end() && it->is_string() ? it->get<std::string>() : "";
}

// Inputs of the own offers that may still complete.
std::set<std::string> open_offer_inputs(const std::vector<TovaniListingRow>& rows, const std::string& own)
{
    std::set<std::string> keep;
    for (const TovaniListingRow& row : rows) {
        if (row.status != "live") continue;
        for (const TovaniOffer& offer : row.offers) {
            if (lower(offer.pubkey) != own || !ov_kelvo_offer_spends_listing(offer.offer, row.utxo)) continue;
            // An offer whose lot is reported gone is not kept, so its inputs become releasable
            // below.
            if (ov_kelvo_offer_status(offer.offer) == TOVANI_OFFER_LOT_GONE) continue;
            for (const std::string& outpoint : offer_inputs(offer.offer)) keep.insert(outpoint);
        }
    }
    return keep;
}

}  // namespace

void tovani_release_closed_offers(const std::vector<TovaniBookPost>& posts, const std::vector<TovaniListingRow>& rows)
{
    const std::string own = lower(ov_kelvo_wallet_pubkey());
    // Without a wallet key no post can be recognised as own, so nothing is released.
    if (own.empty()) return;
    const std::set<std::string> keep = open_offer_inputs(rows, own);
    std::vector<std::string> release;
    for (const TovaniBookPost& post : posts) {
        if (text_member(post.payload, "type") != "tv_buy" || lower(text_member(post.payload, "pubkey")) != own) continue;
        for (const std::string& outpoint : offer_inputs(text_member(post.payload, "offer")))
            if (!keep.count(outpoint)) release.push_back(outpoint);
    }
    if (release.empty()) return;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_remove_offer_locks(release);
}
