#include "coins/coin_gather.h"

#include "base/clock.h"
#include "base/held.h"
#include "base/secure.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/keys.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/broadcast.h"
#include "coins/button_uses.h"
#include "coins/change_coins.h"
#include "coins/gallery_reserves.h"
#include "coins/offer_locks.h"
#include "coins/pexmar_holds.h"
#include "coins/reserve_ledger.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "wallet/identity.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

struct Gathering {
    std::vector<TxInput>& inputs;
    int64_t& total;
    const std::vector<std::string>* excluded;
    bool allow_held;
    std::vector<std::string> locks;          // offer locks still in force
    std::unordered_set<std::string> claimed; // ledger keys the reservation ledgers claim
    std::unordered_set<std::string> held;    // ledger keys of the trading holds
    std::unordered_set<std::string> taken;   // outpoint keys of the inputs, both byte orders
};

// The keys that spend the coins of one address ("" address: a change coin, address unknown).
struct CoinKeys {
    const std::string& priv;
    const std::string& pub;
    const OvHash160& hash;
    const std::string& address;
};

bool listed(const std::vector<std::string>& texts, const std::string& key)
{
    return std::find(texts.begin(), texts.end(), key) != texts.end();
}

bool holds_ordinal(const OvKelvoUtxo& coin, const std::string& address)
{
    return address.empty() ? ov_kelvo_is_ord_utxo_any(coin) : ov_kelvo_is_ord_utxo(address, coin);
}

bool claimed_by_ledger(const Gathering& g, const std::string& key)
{
    return g.claimed.count(key) != 0 || (!g.allow_held && g.held.count(key) != 0);
}

// Any failed test drops the coin silently.
bool spendable(const Gathering& g, const OvKelvoUtxo& coin, const std::string& address)
{
    if (!ov_kelvo_is_hex64(coin.txid) || coin.satoshis < 1) return false;
    if (g.total > std::numeric_limits<int64_t>::max() - coin.satoshis) return false;
    if (ov_kelvo_outpoint_spent(coin.txid, coin.vout) || holds_ordinal(coin, address)) return false;
    const std::string key = ov_kelvo_outpoint_text(coin.txid, coin.vout);
    if (claimed_by_ledger(g, key) || listed(g.locks, key)) return false;
    if (g.excluded && listed(*g.excluded, key)) return false;
    return !ov_kelvo_keys_hold_outpoint(g.taken, coin.txid, coin.vout);
}

void add_input_candidate(Gathering& g, const OvKelvoUtxo& coin, const CoinKeys& keys)
{
    if (!spendable(g, coin, keys.address)) return;
    ov_kelvo_forget_change_coin(coin.txid, coin.vout);
    TxInput in;
    in.txid = coin.txid;
    in.vout = coin.vout;
    in.satoshis = coin.satoshis;
    in.height = coin.height;
    in.priv_hex = keys.priv;
    in.pub_hex = keys.pub;
    in.key_hash = keys.hash;
    g.inputs.push_back(std::move(in));
    for (std::string& k : ov_kelvo_outpoint_keys(coin.txid, coin.vout)) g.taken.insert(std::move(k));
    g.total += coin.satoshis;
}

void offer_recent_change_coins(Gathering& g)
{
    // A copy: taking a coin removes it from the list being walked.
    std::vector<ChangeCoin> coins = ov_kelvo_change_coins;
    const std::string none;
    for (ChangeCoin& c : coins) {
        if (!is_recent_own_output(c.txid)) continue;
        const std::string& priv = c.priv_hex.empty() ? ov_kelvo_main_priv : c.priv_hex;
        const std::string& pub = c.pub_hex.empty() ? ov_kelvo_main_pub : c.pub_hex;
        add_input_candidate(g, {c.txid, c.vout, c.sats, c.height}, {priv, pub, c.key_hash, none});
    }
    for (ChangeCoin& c : coins) ov_kelvo_change_coin_wipe(c);
}

// The coins of the address's first cache entry, when that entry holds a fetched list.
void offer_cached_coins(Gathering& g, const CoinKeys& keys)
{
    for (const OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache) {
        if (entry.address != keys.address) continue;
        if (!entry.valid) return;
        const std::vector<OvKelvoUtxo> coins = entry.coins;
        for (const OvKelvoUtxo& coin : coins) add_input_candidate(g, coin, keys);
        return;
    }
}

void offer_derived(Gathering& g, bool derived, const std::string& priv, const std::string& pub,
                   const std::string& address)
{
    OvHash160 hash{};
    if (derived && ov_kelvo_address_decode(address, hash)) offer_cached_coins(g, {priv, pub, hash, address});
}

void offer_hd_coins(Gathering& g)
{
    if (ov_kelvo_mnemonic.empty()) return;
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    // 64-bit counter: a counter of 2^32-1 still ends.
    for (uint64_t i = 0; i <= ov_kelvo_recv[1]; ++i)
        offer_derived(g, ov_kelvo_derive_account(1, static_cast<uint32_t>(i), priv, pub, address), priv, pub, address);
    offer_derived(g, ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, pub, address), priv, pub, address);
}

void offer_single_key_coins(Gathering& g)
{
    OvHash160 hash{};
    if (!ov_kelvo_address_decode(ov_kelvo_main_address, hash)) return;
    offer_cached_coins(g, {ov_kelvo_main_priv, ov_kelvo_main_pub, hash, ov_kelvo_main_address});
}

// Reads the trading holds once for the whole gathering, so a file rewritten half-way by the
// trading app cannot let one of its coins through; the comparison is ov_kelvo_is_pexmar_held's.
bool read_holds(Gathering& g, std::string& error)
{
    if (g.allow_held) return true;
    std::vector<PexmarHold> holds;
    if (!ov_kelvo_load_pexmar_holds(holds)) {
        error = "the trading app's holds file " + ov_kelvo_pexmar_holds_path() +
                " does not read; its coins may be committed, so no coin is spent until it reads again.";
        return false;
    }
    for (const PexmarHold& h : holds) g.held.insert(ov_kelvo_utxo_key(h.utxo));
    return true;
}

// The claims of the marketplace reserves (whatever their expiry), the gallery reserves that have
// not expired and the button uses, read once: the same claims ov_kelvo_is_tovani_reserved,
// ov_kelvo_is_gallery_reserved and ov_kelvo_is_button_input find, without reading three files
// again for every coin, and from one reading of each file.
void read_ledger_claims(Gathering& g)
{
    std::vector<TovaniReserve> reserves;
    ov_kelvo_load_tovani_reserves(reserves);
    for (const TovaniReserve& r : reserves) g.claimed.insert(r.utxo);
    std::vector<GalleryReserve> gallery;
    ov_kelvo_load_gallery_reserves(gallery);
    const int64_t now = ov_kelvo_unix_now();
    for (const GalleryReserve& r : gallery) {
        if (r.exp > 0 && r.exp < now) continue;
        g.claimed.insert(r.pic_utxo);
        g.claimed.insert(r.cert_utxo);
    }
    std::vector<ButtonUse> uses;
    ov_kelvo_load_button_uses(uses);
    for (const ButtonUse& u : uses) g.claimed.insert(u.inputs.begin(), u.inputs.end());
}

bool confirmed_then_larger(const TxInput& a, const TxInput& b)
{
    const bool a_confirmed = a.height != 0, b_confirmed = b.height != 0;
    if (a_confirmed != b_confirmed) return a_confirmed;
    return a.satoshis > b.satoshis;
}

// Nothing to spend: the outputs of the last broadcast, else of the last transaction reported
// as sent, read back from the explorer into the change coins. True when a coin was added.
bool ingest_last_sends()
{
    if (ingest_tx_outputs(ov_kelvo_last_broadcast_txid)) return true;
    const std::string& sent = ov_kelvo_last_sent_txid;
    return !sent.empty() && lower_string(sent) != lower_string(ov_kelvo_last_broadcast_txid) &&
           ingest_tx_outputs(sent);
}

} // namespace

bool is_recent_own_output(const std::string& txid)
{
    if (ov_kelvo_last_broadcast_txid.empty()) return false;
    if (ov_kelvo_steady_ns() - ov_kelvo_last_broadcast_at >= kOvKelvoBroadcastGraceNs) return false;
    const std::string id = lower_string(txid), last = lower_string(ov_kelvo_last_broadcast_txid);
    return id == last || id == ov_kelvo_txid_reversed(last);
}

bool ov_kelvo_gather_inputs(std::vector<TxInput>& inputs, int64_t& total, std::string& error,
                            const std::vector<std::string>* excluded, bool allow_held)
{
    ov_kelvo_tx_inputs_wipe_keys(inputs);
    inputs.clear();
    total = 0;
    error.clear();
    Gathering g{inputs, total, excluded, allow_held, {}, {}, {}, {}};
    if (!read_holds(g, error)) return false;
    read_ledger_claims(g);
    ov_kelvo_load_spent_outpoints();
    load_change_coins();
    prune_spent_offer_locks(g.locks);
    offer_recent_change_coins(g);
    if (ov_kelvo_hd) offer_hd_coins(g);
    else offer_single_key_coins(g);
    if (inputs.empty() && ingest_last_sends()) offer_recent_change_coins(g);
    // Stable, so coins that tie keep the order they were found in.
    std::stable_sort(inputs.begin(), inputs.end(), confirmed_then_larger);
    return !inputs.empty();
}
