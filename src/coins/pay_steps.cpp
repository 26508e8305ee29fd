/*
 * Bookkeeping around a payment's broadcast: keeping its last transaction, marking refused inputs
 * spent in both the spent set and the coin cache, and turning a kept transaction that WhatsOnChain
 * knows into the success text.
 */
#include "coins/pay_steps.h"

#include "base/clock.h"
#include "base/held.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/broadcast.h"
#include "coins/change_coins.h"
#include "net/utxo_cache.h"
#include "net/woc.h"

void ov_kelvo_pay_keep(OvPayKept& kept, const std::string& txid, const std::vector<TxInput>& inputs,
                       const std::vector<TxOutput>& outputs, const OvHash160& change_key_hash)
{
    ov_kelvo_tx_inputs_wipe_keys(kept.inputs);
    kept.txid = txid;
    kept.inputs = inputs;
    kept.outputs = outputs;
    kept.change_key_hash = change_key_hash;
}

void ov_kelvo_make_caches_stale()
{
    // Stamped 30 s behind the current steady time: at 100 s, every entry reads as fetched at 70 s.
    const int64_t stale_at = ov_kelvo_steady_ns() - kOvPayStaleBackNs;
    for (OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache) entry.fetched_at = stale_at;
}

void mark_inputs_spent(const std::vector<TxInput>& inputs)
{
    ov_kelvo_mark_spent_all(ov_kelvo_tx_input_outpoints(inputs));
    // The spent marks come first so the prune can drop those coins; only then is every entry made
    // stale.
    prune_spent_cache_coins();
    ov_kelvo_make_caches_stale();
}

std::string finish_send_success(const OvPayKept& kept)
{
    // An empty txid, before any broadcast, fails this test, so no success is claimed without one.
    if (!ov_kelvo_is_hex64(kept.txid)) return "";
    ov_kelvo_last_sent_txid = kept.txid;
    record_change_outputs(kept.inputs, kept.outputs, kept.txid, &kept.change_key_hash);
    return "success: " + kept.txid;
}

std::string ov_kelvo_pay_late_success(const OvPayKept& kept)
{
    if (!ov_kelvo_woc_tx_known(kept.txid)) return "";
    return finish_send_success(kept);
}
