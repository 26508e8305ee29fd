#include "inventory/lots_load.h"

#include "base/held.h"
#include "base/secure.h"
#include "base/text.h"
#include "chain/keys.h"
#include "chain/spent_set.h"
#include "inventory/content_cache.h"
#include "inventory/explorer.h"
#include "inventory/identity_certs.h"
#include "inventory/inbox.h"
#include "inventory/lots_assembly.h"
#include "inventory/lots_fetch.h"
#include "inventory/lots_final.h"
#include "inventory/lots_gone.h"
#include "inventory/lots_ingest.h"
#include "inventory/lots_names.h"
#include "inventory/lots_recent.h"
#include "inventory/lots_token_rows.h"
#include "inventory/lots_txos.h"
#include "inventory/lots_verdict.h"
#include "inventory/parallel_for.h"
#include "inventory/snapshot.h"
#include "inventory/test_seams.h"
#include "inventory/token_meta.h"
#include "inventory/token_outputs.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"

#include <atomic>
#include <set>

std::mutex ov_kelvo_lots_mutex;

namespace {

const char* const kChanged = "error: wallet changed.";
constexpr uint32_t kOrdChangeAddresses = 5;

std::atomic<OvKelvoLotsPhaseHook> g_phase_hook{nullptr};

void lots_phase(const char* name)
{
    if (OvKelvoLotsPhaseHook hook = g_phase_hook.load()) hook(name);
}

// Everything one run learns; discarded at its end.
struct LotsRun {
    std::vector<OvKelvoOrdRow>* rows = nullptr;
    std::vector<std::string> watch;
    std::vector<std::string> receive_list;
    std::set<std::string> receive;
    std::string wallet_key;
    uint32_t generation = 0;
    OrdSnapshot snapshot;
    std::vector<LocalOrd> lots;
    OvKelvoTokenStarts starts;
    std::vector<OvKelvoIndexFetch> fetches;
    std::vector<LocalOrd> recent;       // token outputs paid to a watch address in its recent history
    std::set<std::string> index_tokens;
    bool tokens_answered = false;
    std::vector<OvKelvoOrdRow> certs;
    OvKelvoTxoPass txos;
    OvKelvoListed listed;               // what the index's listings showed unspent
    OvKelvoLotsSeen seen;
    std::set<std::string> spent_origins;  // lots the verdict sent away, as written
    std::set<std::string> decided;        // lower-case origins settled by the verdict
    bool owned_changed = false;
};

// The wallet lock of a run: released around every network phase and, at each retake, the
// same wallet must still be held and neither wiped nor replaced since the snapshot was read.
class LotsLock {
public:
    ~LotsLock()
    {
        if (held_) ov_kelvo_state_lock.unlock();
    }
    void take()
    {
        ov_kelvo_state_lock.lock();
        held_ = true;
    }
    void release()
    {
        ov_kelvo_state_lock.unlock();
        held_ = false;
    }

private:
    bool held_ = false;
};

bool lots_same_key(const LotsRun& run) { return ov_kelvo_wallet_file_key() == run.wallet_key; }
bool lots_same_generation(const LotsRun& run) { return ov_kelvo_wallet_generation.load() == run.generation; }
// Key and generation check after a retake of the wallet lock.
bool lots_same_wallet(const LotsRun& run) { return lots_same_key(run) && lots_same_generation(run); }

void lots_add_watch(LotsRun& run, std::set<std::string>& seen, const std::string& address)
{
    if (!address.empty() && seen.insert(address).second) run.watch.push_back(address);
}

// Identity and main addresses, then (HD) the ordinals receive and change addresses.
void lots_watch_addresses(LotsRun& run)
{
    std::set<std::string> seen;
    lots_add_watch(run, seen, ov_kelvo_identity_address);
    lots_add_watch(run, seen, ov_kelvo_main_address);
    if (!ov_kelvo_hd) return;
    run.receive_list = ov_kelvo_lots_receive_addresses();
    run.receive.insert(run.receive_list.begin(), run.receive_list.end());
    for (const std::string& a : run.receive_list) lots_add_watch(run, seen, a);
    for (uint32_t j = 0; j < kOrdChangeAddresses; ++j) {
        std::string priv, pub, address;
        const bool ok = ov_kelvo_derive_ord_change(5, 1, j, priv, pub, address);
        ov_wipe(priv);
        if (ok) lots_add_watch(run, seen, address);
    }
}

// Phases up to the snapshot: wallet, inbox, names, watch addresses, key. Lock held.
std::string lots_begin(LotsRun& run)
{
    lots_phase("wallet");
    if (!ov_kelvo_wallet_load()) return "error: no Kelvo wallet.";
    ov_kelvo_ingest_inbox();
    ov_kelvo_seed_names_from_local_wallets();
    lots_phase("watch");
    lots_watch_addresses(run);
    if (run.watch.empty()) return "error: no watch addresses.";
    run.wallet_key = ov_kelvo_wallet_file_key();
    run.generation = ov_kelvo_wallet_generation.load();
    return "";
}

void lots_take_snapshot(LotsRun& run)
{
    ov_kelvo_load_snapshot(run.wallet_key, run.snapshot);
    std::set<std::string> origins;
    for (const LocalOrd& lot : run.snapshot.lots)
        if (origins.insert(lot.origin).second) run.lots.push_back(lot);
}

// The index listings and the recent explorer histories of every watch address, on one pool of
// 8 workers: neither needs the other, and one after the other they would wait twice on the
// slowest address. The index's tasks come first. No lock held.
void lots_index_fetch(LotsRun& run)
{
    lots_phase("index");
    for (const std::string& a : run.watch) {
        OvKelvoIndexFetch f;
        f.address = a;
        run.fetches.push_back(std::move(f));
    }
    const size_t listings = run.fetches.size();
    std::vector<std::vector<LocalOrd>> recent(run.watch.size());
    ov_kelvo_parallel_for(listings + recent.size(), OV_KELVO_INDEX_WORKERS, [&](uint64_t i) {
        if (i < listings) {
            OvKelvoIndexFetch& f = run.fetches[static_cast<size_t>(i)];
            ov_kelvo_index_fetch_worker(f, run.receive.count(f.address) > 0);
            return;
        }
        const size_t at = static_cast<size_t>(i - listings);
        ov_kelvo_recent_ords_worker(run.watch, at, run.generation, recent[at]);
    });
    for (std::vector<LocalOrd>& found : recent) run.recent.insert(run.recent.end(), found.begin(), found.end());
    run.tokens_answered = ov_kelvo_lots_index_tokens(run.fetches, run.index_tokens);
}

// Token ingest, the recent explorer ords found beside the index fetch, the token trace and the
// certificates. No lock held.
void lots_gather(LotsRun& run)
{
    for (const OvKelvoIndexFetch& f : run.fetches)
        if (f.tokens_ok) ov_kelvo_ingest_token_txos(f, run.lots);
    lots_phase("recent");
    run.lots.insert(run.lots.end(), run.recent.begin(), run.recent.end());
    if (!run.tokens_answered && !ov_kelvo_lots_receive_answered(run.fetches, run.receive)) {
        lots_phase("trace");
        ov_kelvo_lots_trace_tokens(run.starts, run.watch, run.generation, run.lots);
    }
    lots_phase("certificates");
    ov_kelvo_scan_identity_certs(run.watch, run.certs);
}

void lots_assemble(LotsRun& run)
{
    lots_phase("assembly");
    std::vector<OvKelvoOrdRow>& rows = *run.rows;
    run.owned_changed |= ov_kelvo_lots_add_lot_list(run.lots, rows);
    ov_kelvo_lots_add_txo_arrays(run.fetches, rows, run.txos);
    run.owned_changed |= run.txos.owned_changed;
    // Certificates join the listed keys below; only what the index itself listed spares a check.
    run.listed.txo_keys = run.txos.listed_keys;
    run.listed.token_outpoints = run.index_tokens;
    ov_kelvo_lots_add_cert_rows(run.certs, rows, run.txos.listed_keys);
    ov_kelvo_lots_add_owned_only(rows);
}

// Every lot is settled, whether or not the index answered: listed lots stay, spent and gone
// ones leave, the others are asked about without the wallet lock.
bool lots_verdicts(LotsRun& run, LotsLock& lock)
{
    lots_phase("spend");
    std::vector<OvKelvoLotCheck> queued;
    ov_kelvo_verdict_split(*run.rows, queued, run.listed, run.snapshot.gone, run.seen, run.spent_origins);
    for (const OvKelvoOrdRow& row : *run.rows) run.decided.insert(lower_string(row.origin));
    if (!queued.empty()) {
        lock.release();
        ov_kelvo_verdict_checks_run(queued);
        lock.take();
        if (!lots_same_wallet(run)) return false;
    }
    for (const OvKelvoLotCheck& c : queued) run.decided.insert(lower_string(c.row.origin));
    for (const std::string& origin : run.spent_origins) run.decided.insert(lower_string(origin));
    ov_kelvo_verdict_apply(*run.rows, queued, run.seen, run.spent_origins);
    return true;
}

bool lots_names(LotsRun& run, LotsLock& lock)
{
    lots_phase("content");
    const std::vector<std::string> missing = ov_kelvo_lots_uncached_origins(*run.rows);
    if (!missing.empty()) {
        lock.release();
        ov_kelvo_lots_prefetch_content(missing);
        lock.take();
        if (!lots_same_wallet(run)) return false;
    }
    lots_phase("names");
    run.owned_changed |= ov_kelvo_lots_name_rows(*run.rows);
    const std::vector<std::string> ids = ov_kelvo_lots_meta_ids(*run.rows);
    if (ids.empty()) return true;
    lots_phase("token-meta");
    lock.release();
    const std::map<std::string, OvKelvoTokenMeta> meta = ov_kelvo_lots_fetch_token_meta(ids);
    lock.take();
    if (!lots_same_wallet(run)) return false;
    ov_kelvo_lots_apply_token_meta(*run.rows, meta);
    return true;
}

// A token stub (bsv-20 without an amount, nameless or ticker-named) is left out of this run
// only: the index may be lagging, so its owned entry is not hidden for good. Rows naming an
// output already kept go too.
void lots_drop_stubs(std::vector<OvKelvoOrdRow>& rows)
{
    std::set<std::string> keys;
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows) {
        const bool stub = row.type.find("bsv-20") != std::string::npos && row.amt.empty() &&
                          (row.name.empty() || ov_kelvo_is_ticker(row.name));
        if (stub) continue;
        const std::string key = ov_kelvo_row_key(row);
        if (!key.empty() && !keys.insert(key).second) continue;
        kept.push_back(std::move(row));
    }
    rows = std::move(kept);
}

// Lots the verdict did not settle: owned token lots without a row. Spent ones stay away.
std::vector<std::string> lots_undecided(const std::vector<std::string>& keys, const std::set<std::string>& decided)
{
    std::vector<std::string> out;
    for (const std::string& k : keys)
        if (!decided.count(lower_string(k))) out.push_back(k);
    return out;
}

bool lots_unspent_checks(LotsRun& run, LotsLock& lock)
{
    if (run.tokens_answered) return true;
    lots_phase("unspent");
    const std::vector<std::string> keys = lots_undecided(ov_kelvo_lots_unspent_keys(*run.rows), run.decided);
    std::set<std::string> spent = run.spent_origins;
    if (!keys.empty()) {
        lock.release();
        ov_kelvo_lots_unspent_checks(keys, spent, run.seen.unknown_status);
        lock.take();
        if (!lots_same_wallet(run)) return false;
    }
    for (const std::string& k : keys) run.decided.insert(lower_string(k));
    for (const std::string& k : spent) run.seen.dropped.insert(lower_string(k));
    ov_kelvo_lots_apply_unspent(*run.rows, spent);
    return true;
}

// Token rows the index did not list and no check settled yet; an earlier run's token set
// spares none of them.
bool lots_gone(LotsRun& run, LotsLock& lock)
{
    lots_phase("gone");
    const bool usable = ov_kelvo_lots_remember_index_tokens(run.index_tokens, run.tokens_answered, run.wallet_key);
    const std::vector<std::string> candidates =
        lots_undecided(ov_kelvo_lots_gone_candidates(*run.rows, run.index_tokens, false), run.decided);
    std::set<std::string> gone;
    if (!candidates.empty()) {
        lock.release();
        gone = ov_kelvo_lots_gone_check(candidates);
        lock.take();
        if (!lots_same_wallet(run)) return false;
    }
    run.seen.dropped.insert(gone.begin(), gone.end());
    ov_kelvo_lots_drop_gone(*run.rows, gone);
    ov_kelvo_lots_add_broadcast_tokens(*run.rows, usable);
    return true;
}

void lots_save(LotsRun& run)
{
    lots_phase("save");
    if (run.owned_changed) ov_kelvo_wallet_save();
    if (!run.txos.answered || !lots_same_wallet(run)) return;
    const OrdSnapshot snap = ov_kelvo_lots_build_snapshot(*run.rows, ov_kelvo_lots_settled_token_keys(run.starts.keys),
                                                         run.snapshot, run.seen);
    ov_kelvo_save_snapshot(run.wallet_key, snap);
}

// Phases from the assembly on, with the wallet lock held except around requests.
std::string lots_finish(LotsRun& run, LotsLock& lock)
{
    lots_assemble(run);
    if (!lots_verdicts(run, lock)) return kChanged;
    ov_kelvo_lots_prune_hidden_dups(*run.rows);
    if (!lots_names(run, lock)) return kChanged;
    ov_kelvo_sort_ord_rows(*run.rows);
    lots_drop_stubs(*run.rows);
    if (!lots_unspent_checks(run, lock)) return kChanged;
    if (!lots_gone(run, lock)) return kChanged;
    run.owned_changed |= ov_kelvo_lots_art_icons(*run.rows);
    lots_save(run);
    ov_kelvo_lots_drop_amountless(*run.rows);
    ov_kelvo_lots_merge_tokens(*run.rows, ov_kelvo_index_token_set);
    if (!run.txos.answered && run.rows->empty())
        return "error: 1Sat index unavailable. 1-sat coins are held back from spend.";
    return "";
}

std::string lots_run(LotsRun& run, LotsLock& lock)
{
    lock.take();
    const std::string begun = lots_begin(run);
    lock.release();
    if (!begun.empty()) return begun;
    ov_kelvo_clear_token_caches();
    ov_kelvo_clear_chain_caches();
    lots_phase("snapshot");
    lock.take();
    if (!lots_same_wallet(run)) return kChanged;
    lots_take_snapshot(run);
    ov_kelvo_lots_token_starts(run.lots, run.snapshot, run.starts);
    lock.release();
    lots_index_fetch(run);
    if (!lots_same_generation(run)) return kChanged;
    lots_gather(run);
    lock.take();
    if (!lots_same_wallet(run)) return kChanged;
    return lots_finish(run, lock);
}

}  // namespace

std::string ov_kelvo_list_ordinals(std::vector<OvKelvoOrdRow>& rows, bool /*visible*/, bool /*silent*/)
{
    std::lock_guard<std::mutex> serial(ov_kelvo_lots_mutex);
    rows.clear();
    std::string result;
    {
        LotsRun run;
        run.rows = &rows;
        LotsLock lock;
        result = lots_run(run, lock);
    }
    // Still inside the serialised section: a waiting run's first phase can only follow this one.
    lots_phase("end");
    return result;
}

void ov_kelvo_lots_set_phase_hook_for_test(OvKelvoLotsPhaseHook hook) { g_phase_hook.store(hook); }
