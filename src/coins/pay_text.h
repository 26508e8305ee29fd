// The pay flow's small decisions that need no network: reading a txid back from a result
// text, telling a conflict from other refusals, the fee-coin split's arithmetic and the coins it
// keeps for fees, and the mark that tells whether the wallet a payment started with is still
// the one held.
#pragma once

#include "coins/broadcast.h"

#include <cstdint>
#include <string>
#include <vector>

// The fee coin the split pays to an own address.
constexpr int64_t kOvFeeCoinSats = 2000;

// True when the text begins with "success" and the part after its first space, without
// trailing spaces, LF and CR, is 64 hex digits (then in txid). txid is emptied first.
bool ov_kelvo_parse_success_txid(const std::string& text, std::string& txid);
// True when a broadcast text names a conflict with another transaction (ASCII case ignored):
// "mempool-conflict", "double_spend", "double spend" or "already spent". The words that name
// our own transaction ("txn-already-known", "txn-already-in-mempool", an orphan) are not
// conflicts: the broadcast chain polls for those instead.
bool is_conflict_error(const std::string& text);
// The satoshis the fee-coin split pays, 0 or 2,000: 0 when no coin is given, when the
// smallest coins reach 2,000 with need + 500 left in the others, or when the total is below
// need + 2,900.
int64_t ov_kelvo_fee_split_sats(std::vector<int64_t> coin_sats, int64_t need);
// Moves the coins that split counts as kept for fees (the smallest, taken smallest first until
// they reach 2,000 sats) behind the others, each part in its own order, so that a selection
// reaches them last. Gathering puts confirmed coins first: without this, confirmed small coins
// would go into an offer ahead of a large unconfirmed one and leave its post nothing to pay
// with. The order stays when all the coins together make less than 2,000.
void ov_kelvo_fee_spare_last(std::vector<TxInput>& coins);

// What the pay flow does after a broadcast.
enum class OvPayNext {
    done,                  // return the broadcast's text
    retry_other_coins,     // proven refused as a conflict: mark the inputs spent, pay with other coins
    retry_after_refresh,   // proven refused for missing inputs: mark them spent, force a refresh, retry
};
// Another transaction is built only after a refusal no service contradicts; a text that names a
// conflict or missing inputs on any other verdict ends the payment.
OvPayNext ov_kelvo_pay_next(const OvBroadcastResult& result);
// The text for an attempt that found no coin after both remedies: the excluded-list text when
// the caller kept coins back, else the fetch error of the call's refresh when one failed (the
// coins may be there), else by the cached balance (-1 unknown).
std::string ov_kelvo_no_coins_text(bool excluded_given, int64_t cached_balance, const std::string& fetch_error);
// The text for a selection that failed on the last attempt.
std::string ov_kelvo_select_failed_text(bool excluded_given, const std::string& error);

// The wallet a payment started with: its file key and generation.
struct OvPayWalletMark {
    std::string file_key;
    uint32_t generation = 0;
};
// The mark of the held wallet now. Caller holds ov_kelvo_state_lock.
OvPayWalletMark ov_kelvo_pay_wallet_mark();
// True when the held wallet is still the marked one. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_pay_wallet_same(const OvPayWalletMark& mark);
