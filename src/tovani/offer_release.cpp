#include "tovani/offer_release.h"

#include "base/clock.h"
#include "base/held.h"
#include "coins/offer_locks.h"
#include "tovani/offer_checks.h"
#include "tovani/test_seams.h"
#include "wallet/wallet_keys.h"

#include <map>
#include <mutex>
#include <set>

namespace {

std::mutex built_mutex;
std::map<std::string, int64_t> built_at;  // outpoint -> steady ns it was noted; under built_mutex

// Drops the noted inputs that the book now shows open or that are past their hold; the rest
// are still held back.
std::set<std::string> held_built_inputs(const std::set<std::string>& seen_open)
{
    std::lock_guard<std::mutex> guard(built_mutex);
    const int64_t now = ov_kelvo_steady_ns();
    std::set<std::string> held;
    for (auto it = built_at.begin(); it != built_at.end();) {
        if (seen_open.count(it->first) || now - it->second > kTovaniBuiltOfferHoldNs) {
            it = built_at.erase(it);
            continue;
        }
        held.insert(it->first);
        ++it;
    }
    return held;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> offer_inputs(const std::string& offer_hex)
{
    std::vector<std::string> outpoints;
    ov_kelvo_offer_outpoints(nlohmann::json{{"offer", offer_hex}}.dump(), outpoints);
    return outpoints;
}

std::string text_member(const nlohmann::json& payload, const char* key)
{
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
    if (own.empty()) return;
    const std::set<std::string> keep = open_offer_inputs(rows, own);
    const std::set<std::string> held = held_built_inputs(keep);
    std::vector<std::string> release;
    for (const TovaniBookPost& post : posts) {
        if (text_member(post.payload, "type") != "tv_buy" || lower(text_member(post.payload, "pubkey")) != own) continue;
        for (const std::string& outpoint : offer_inputs(text_member(post.payload, "offer")))
            if (!keep.count(outpoint) && !held.count(outpoint)) release.push_back(outpoint);
    }
    if (release.empty()) return;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_remove_offer_locks(release);
}

void tovani_note_built_offer(const std::vector<std::string>& outpoints)
{
    std::lock_guard<std::mutex> guard(built_mutex);
    const int64_t now = ov_kelvo_steady_ns();
    for (const std::string& outpoint : outpoints) built_at[outpoint] = now;
}

void tovani_built_offers_clear_for_test()
{
    std::lock_guard<std::mutex> guard(built_mutex);
    built_at.clear();
}
