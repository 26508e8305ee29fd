/*
 * Finds token lots beside the index in two ways, both run as parallel workers that each fill a
 * private vector and append it under a local mutex. recent_token_key turns an origin or id into a
 * token key using cached content only, and ov_kelvo_lots_token_starts gathers these keys from the
 * owned list, the lot list and the snapshot, groups the lot list's outpoints under each key and
 * marks the hidden ones. The trace workers then follow each key from those starts. The
 * recent-history workers instead read each watch address's latest txids and keep the inscribed
 * outputs that pay any watch address. Every worker checks the wallet generation so that a replaced
 * wallet's findings are dropped.
 */
#include "inventory/lots_recent.h"

#include "base/secure.h"
#include "chain/address.h"
#include "chain/keys.h"
#include "coins/address_history.h"
#include "inventory/bsv20.h"
#include "inventory/bsv20_trace.h"
#include "inventory/content_cache.h"
#include "inventory/content_loader.h"
#include "inventory/explorer.h"
#include "inventory/owned_ords.h"
#include "inventory/parallel_for.h"
#include "inventory/watch.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <unordered_set>

namespace {

using nlohmann::json;

// The token key a cached inscription stands for, or "" when it stands for none. Nothing
// cached counts as a token worth tracing (only a trace can tell), unless the output is known to
// carry no inscription at all.
std::string recent_token_key(const std::string& candidate)
{
    // Anything of 65 characters or fewer is never a key; a 64-digit txid joined by "_" to a vout
    // has at least 66.
    if (candidate.size() <= 65) return "";
    {
        // The lock is held only for the no-inscription lookup; it is recursive, so a caller that
        // already holds it, as ov_kelvo_lots_token_starts does, does not block here.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        if (ov_kelvo_cache_no_inscription(candidate)) return "";
    }
    std::string type;
    OvBytes content;
    Bsv20Fields f;
    // The load result is ignored: when nothing is cached, type stays empty, and if the body does
    // not parse either, the empty type below keeps the candidate as a possible token.
    ov_kelvo_load_content(candidate, type, content, false);
    if (ov_kelvo_parse_bsv20(content, f)) {
        // A body that parses but has no op, id or amount stands for no token.
        if (f.op.empty() && f.id.empty() && f.amt.empty()) return "";
        return f.id.empty() ? candidate : f.id;
    }
    // Images never count as tokens; an empty type (nothing cached) or one mentioning bsv-20 or
    // bsv20 does, so "text/plain" gives "" while "" keeps the candidate for tracing.
    if (type.rfind("image/", 0) == 0) return "";
    const bool tokenish = type.empty() || type.find("bsv-20") != std::string::npos ||
                          type.find("bsv20") != std::string::npos;
    return tokenish ? candidate : "";
}

// Skips empty keys and keeps only the first of duplicates, so keys stay in the order first met.
void add_key(OvKelvoTokenStarts& starts, std::set<std::string>& seen, const std::string& key)
{
    if (!key.empty() && seen.insert(key).second) starts.keys.push_back(key);
}

// The key a lot-list outpoint is grouped under: its cached token id, else itself.
std::string outpoint_group(const std::string& origin)
{
    // Here the load result is checked: only a cached body that parses with a non-empty id regroups
    // the outpoint; every other outpoint forms its own group.
    std::string type;
    OvBytes content;
    Bsv20Fields f;
    if (ov_kelvo_load_content(origin, type, content, false) && ov_kelvo_parse_bsv20(content, f) && !f.id.empty())
        return f.id;
    return origin;
}

// True once the shared generation counter has changed since the caller sampled it.
bool generation_moved(uint32_t generation) { return ov_kelvo_wallet_generation.load() != generation; }

std::vector<std::string> recent_txids(const std::string& address)
{
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    // All three listings share one txid vector and one seen set, so a txid listed by more than one
    // of them is kept once, in the order first met.
    for (const char* suffix : {"/unconfirmed/history", "/confirmed/history", "/history"})
        ov_kelvo_address_history(address, suffix, OV_KELVO_RECENT_TXIDS, txids, seen);
    return txids;
}

// The first watch address paid by the key hash, or "".
std::string watch_address_of(const std::vector<std::string>& addresses, const OvHash160& owner)
{
    for (const std::string& a : addresses) {
        OvHash160 hash{};
        // Addresses that fail to decode are passed over.
        if (ov_kelvo_address_decode(a, hash) && hash == owner) return a;
    }
    return "";
}

// Every recent lot is typed as BSV-20; its address is rebuilt from the owner hash, and a body
// without an id makes the lot's own origin its token id.
LocalOrd recent_lot(const std::string& origin, const std::string& txid, int n, const OvHash160& owner,
                    const Bsv20Fields& f)
{
    LocalOrd lot;
    lot.origin = origin;
    lot.txid = txid;
    lot.vout = n;
    lot.type = "application/bsv-20";
    lot.address = ov_kelvo_address_from_hash160(owner);
    lot.name = f.name;
    lot.icon = f.icon;
    lot.amt = ov_kelvo_norm_digits(f.amt);
    lot.dec = f.dec;
    lot.token_id = f.id.empty() ? origin : f.id;
    return lot;
}

void recent_tx_lots(const std::vector<std::string>& addresses, const std::string& txid, std::vector<LocalOrd>& found)
{
    json doc;
    // A tx that cannot be fetched or has no vout array adds nothing.
    if (!ov_kelvo_fetch_tx_json(txid, doc)) return;
    auto outs = doc.find("vout");
    if (outs == doc.end() || !outs->is_array()) return;
    int position = 0;
    for (const json& o : *outs) {
        // The output index comes from an integer "n" member, else from the element's position, so
        // a third element without "n" gets 2.
        const int n = o.is_object() && o.contains("n") && o["n"].is_number_integer() ? o["n"].get<int>() : position;
        ++position;
        OvHash160 owner{};
        Bsv20Fields f;
        std::string origin;
        if (!ov_kelvo_parse_vout_inscription(o, txid, n, owner, f, origin)) continue;
        // Kept when the output pays any of the watch addresses, not only the one whose history
        // listed the txid.
        if (watch_address_of(addresses, owner).empty()) continue;
        found.push_back(recent_lot(origin, txid, n, owner, f));
    }
}

}  // namespace

void ov_kelvo_lots_token_starts(const std::vector<LocalOrd>& lots, const OrdSnapshot& snapshot,
                                OvKelvoTokenStarts& starts)
{
    // Resets starts, so nothing from an earlier call carries over.
    starts = OvKelvoTokenStarts{};
    std::set<std::string> seen;
    // Keys are met in the order owned, lot list, snapshot; two origins whose cached bodies share
    // one id collapse into a single key.
    for (const LocalOrd& o : ov_kelvo_owned_ords) add_key(starts, seen, recent_token_key(o.origin));
    for (const LocalOrd& l : lots) add_key(starts, seen, recent_token_key(l.origin));
    for (const std::string& id : snapshot.token_ids) add_key(starts, seen, recent_token_key(id));
    // One pass over the owned list: asking per key would read the cache owned x lots times.
    const std::set<std::string> hidden = ov_kelvo_hidden_ord_keys();
    for (const LocalOrd& l : lots) {
        // Short origins are not outpoints and are not grouped.
        if (l.origin.size() <= 65) continue;
        const std::string key = outpoint_group(l.origin);
        // A hidden key gets no outpoints, so its trace worker never takes the outpoint branch.
        if (!hidden.count(key)) starts.outpoints[key].push_back(l.origin);
    }
    for (const std::string& key : starts.keys)
        if (hidden.count(key)) starts.hidden.insert(key);
}

std::vector<std::string> ov_kelvo_lots_settled_token_keys(const std::vector<std::string>& keys)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& key : keys) {
        const std::string settled = recent_token_key(key);
        // After the cache is filled, two keys may now settle to one id; only the first is kept.
        if (!settled.empty() && seen.insert(settled).second) out.push_back(settled);
    }
    return out;
}

std::vector<std::string> ov_kelvo_lots_receive_addresses()
{
    std::vector<std::string> out;
    // A wallet without HD keys has no receive addresses.
    if (!ov_kelvo_hd) return out;
    std::set<std::string> seen;
    // The bound is inclusive: with recv[5] equal to 2, indexes 0, 1 and 2 are derived.
    for (uint32_t i = 0; i <= ov_kelvo_recv[5]; ++i) {
        std::string priv, pub, address;
        const bool ok = ov_kelvo_derive_account(5, i, priv, pub, address);
        // The private key is wiped whether or not the derivation succeeded.
        ov_wipe(priv);
        if (ok && !address.empty() && seen.insert(address).second) out.push_back(address);
    }
    return out;
}

void ov_kelvo_recent_ords_worker(const std::vector<std::string>& addresses, size_t index, uint32_t generation,
                                 std::vector<LocalOrd>& out)
{
    const std::string& address = addresses[index];
    if (address.empty() || generation_moved(generation)) return;
    std::vector<LocalOrd> found;
    for (const std::string& txid : recent_txids(address)) {
        if (generation_moved(generation)) return;  // a wiped or replaced wallet's findings are dropped
        recent_tx_lots(addresses, txid, found);
    }
    // Findings are appended only after every txid was read, so a generation change midway leaves
    // out untouched.
    out.insert(out.end(), found.begin(), found.end());
}

void ov_kelvo_ingest_woc_recent_ords(const std::vector<std::string>& addresses, std::vector<LocalOrd>& lots,
                                     uint32_t generation)
{
    std::mutex lots_mutex;  // guards lots while the workers run
    // Batches are appended in whatever order the workers finish, so the order of the added lots
    // can differ between runs.
    ov_kelvo_parallel_for(addresses.size(), 6, [&](uint64_t i) {
        std::vector<LocalOrd> found;
        ov_kelvo_recent_ords_worker(addresses, static_cast<size_t>(i), generation, found);
        if (found.empty()) return;
        std::lock_guard<std::mutex> hold(lots_mutex);
        lots.insert(lots.end(), found.begin(), found.end());
    });
}

bool ov_kelvo_lots_receive_answered(const std::vector<OvKelvoIndexFetch>& fetches,
                                    const std::set<std::string>& receive)
{
    for (const OvKelvoIndexFetch& f : fetches) {
        if (!f.txos_ok && !f.tokens_ok) continue;
        // Any address that answered either listing counts; with an empty receive set, the first
        // answering fetch is enough.
        if (receive.empty() || receive.count(f.address)) return true;
    }
    return false;
}

void ov_kelvo_trace_tokens_worker(const OvKelvoTokenStarts& starts, size_t index,
                                  const std::vector<std::string>& addresses, uint32_t generation,
                                  std::vector<LocalOrd>& out)
{
    const std::string& key = starts.keys[index];
    auto it = starts.outpoints.find(key);
    // Each distinct outpoint of the key is traced once; only a key with no lot-list outpoints is
    // traced from the key itself.
    if (it != starts.outpoints.end() && !it->second.empty()) {
        std::set<std::string> traced;
        for (const std::string& outpoint : it->second)
            if (traced.insert(outpoint).second) ov_kelvo_trace_bsv20(outpoint, addresses, out, false, generation);
        return;
    }
    if (!starts.hidden.count(key)) ov_kelvo_trace_bsv20(key, addresses, out, true, generation);
}

void ov_kelvo_lots_trace_tokens(const OvKelvoTokenStarts& starts, const std::vector<std::string>& addresses,
                                uint32_t generation, std::vector<LocalOrd>& lots)
{
    std::vector<LocalOrd> traced;
    std::mutex traced_mutex;  // guards traced while the workers run
    ov_kelvo_parallel_for(starts.keys.size(), 4, [&](uint64_t i) {
        std::vector<LocalOrd> found;
        ov_kelvo_trace_tokens_worker(starts, static_cast<size_t>(i), addresses, generation, found);
        if (found.empty()) return;
        std::lock_guard<std::mutex> hold(traced_mutex);
        traced.insert(traced.end(), found.begin(), found.end());
    });
    // Workers append only to traced; lots changes once, after every worker has returned.
    lots.insert(lots.end(), traced.begin(), traced.end());
}
