// The pay flow's bookkeeping around a broadcast: a refused attempt's inputs marked spent with
// the caches made stale, and the late-success step that takes a transaction WhatsOnChain
// already serves as the payment's success (and nothing else).
#include "coins/broadcast_sandbox.h"

#include "coins/pay_steps.h"
#include "net/utxo_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds nothing to SandboxCoinsTest; payment(n), payer_ and publish_at_arc all come from that base.
class PayStepsOnSandbox : public SandboxCoinsTest {};

TEST_F(PayStepsOnSandbox, MarkInputsSpentPrunesTheCacheAndMakesItStale)
{
    SandboxPayment p = payment(0);
    OvKelvoUtxo coin;
    coin.txid = p.inputs[0].txid;
    coin.vout = p.inputs[0].vout;
    coin.satoshis = p.inputs[0].satoshis;
    // A second coin of the same transaction at vout + 7. No input of the payment names it, so the
    // prune must leave it in place.
    OvKelvoUtxo other = coin;
    other.vout += 7;
    // The lock is held for the rest of the body while the test edits and reads the cache, the
    // spent marks and the change list.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_utxo_cache_put(payer_.address, {coin, other}, true, false, true, 5000);
    ASSERT_TRUE(ov_kelvo_utxo_cache_fresh(payer_.address));

    mark_inputs_spent(p.inputs);

    EXPECT_TRUE(ov_kelvo_outpoint_spent(coin.txid, coin.vout));
    EXPECT_FALSE(ov_kelvo_outpoint_spent(other.txid, other.vout));
    ASSERT_EQ(ov_kelvo_utxo_cache.size(), 1u);
    const OvKelvoUtxoCacheEntry& entry = ov_kelvo_utxo_cache[0];
    ASSERT_EQ(entry.coins.size(), 1u);
    EXPECT_EQ(entry.coins[0].vout, other.vout);
    // Staleness comes from backdating: fetched_at is set to now minus kOvPayStaleBackNs, and the
    // fresh check below then rejects the entry.
    EXPECT_EQ(entry.fetched_at, FakeClock::now.load() - kOvPayStaleBackNs);
    EXPECT_FALSE(ov_kelvo_utxo_cache_fresh(payer_.address));
}

TEST_F(PayStepsOnSandbox, LateSuccessTakesOnlyATransactionTheExplorerServes)
{
    SandboxPayment known = payment(0), unknown = payment(1);
    // Only known is published; unknown never reaches the chain services.
    publish_at_arc(known);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    {
        OvPayKept kept;
        ov_kelvo_pay_keep(kept, unknown.txid, unknown.inputs, unknown.outputs, payer_.hash);
        // Both an unserved transaction and an empty OvPayKept answer the empty text. The checks
        // after the block show they also leave the sent txid, the change list and the spent marks
        // untouched.
        EXPECT_EQ(ov_kelvo_pay_late_success(kept), "");
        OvPayKept none;
        EXPECT_EQ(ov_kelvo_pay_late_success(none), "");
    }
    EXPECT_TRUE(ov_kelvo_last_sent_txid.empty());
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
    EXPECT_FALSE(ov_kelvo_outpoint_spent(unknown.inputs[0].txid, unknown.inputs[0].vout));

    OvPayKept kept;
    ov_kelvo_pay_keep(kept, known.txid, known.inputs, known.outputs, payer_.hash);
    EXPECT_EQ(ov_kelvo_pay_late_success(kept), "success: " + known.txid);
    EXPECT_EQ(ov_kelvo_last_sent_txid, known.txid);
    EXPECT_TRUE(ov_kelvo_outpoint_spent(known.inputs[0].txid, known.inputs[0].vout));
    ASSERT_EQ(ov_kelvo_change_coins.size(), 1u);
    EXPECT_EQ(ov_kelvo_change_coins[0].txid, known.txid);
    // The change coin takes its amount from outputs[1] and is held with the payer's private key.
    EXPECT_EQ(ov_kelvo_change_coins[0].sats, known.outputs[1].satoshis);
    EXPECT_EQ(ov_kelvo_change_coins[0].priv_hex, payer_.priv);
}

} // namespace
