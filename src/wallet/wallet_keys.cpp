/*
 * Answers address and key questions about the held wallet, either by deriving HD keys on demand
 * from the mnemonic or by falling back to the single main key. The public calls that take
 * ov_kelvo_state_lock load the wallet first; the others expect the caller to hold the lock and the
 * wallet to be loaded. Each search derives m/44'/236'/account'/0/i candidates in a fixed order and
 * copies the first match out through hand_out. Candidate private keys live in locals that are
 * wiped on return.
 */
#include "wallet/wallet_keys.h"

#include <mutex>

#include "base/held.h"
#include "base/held_view.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/keys.h"
#include "net/utxo_cache.h"
#include "wallet/identity.h"
#include "wallet/wallet_load.h"

namespace {

// True only when the address is non-empty, decodes, and its hash equals key_hash; an address that
// fails to decode counts as no match.
bool address_has_hash(const std::string& address, const OvHash160& key_hash)
{
    OvHash160 decoded{};
    return !address.empty() && ov_kelvo_address_decode(address, decoded) && decoded == key_hash;
}

// The HD wallet's ordinals receive address, "" for a single-key wallet or a failed derivation.
std::string ordinals_receive_address()
{
    // The ordinals address is account 5 at its current receive counter, so it moves whenever
    // recv[5] advances.
    if (!ov_kelvo_hd || ov_kelvo_mnemonic.empty()) return {};
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    // The private key is derived too but is wiped by the guard; only the address leaves.
    if (!ov_kelvo_derive_account(5, ov_kelvo_recv[5], priv, pub, address)) return {};
    return address;
}

// Searches m/44'/236'/account'/0/0..last for a key whose address passes the test; on a match
// the candidate stays in the outputs. The counter is 64-bit so that last = 2^32-1 ends.
template <typename Test>
bool search_account(uint32_t account, uint32_t last, Test test, std::string& priv, std::string& pub,
                    std::string& address)
{
    // Example: last = 3 tries indices 0, 1, 2 and 3. A failed derivation skips that index instead
    // of ending the search. With a 32-bit counter, i <= 0xFFFFFFFF would always hold.
    for (uint64_t i = 0; i <= last; ++i) {
        if (!ov_kelvo_derive_account(account, static_cast<uint32_t>(i), priv, pub, address)) continue;
        if (test(address)) return true;
    }
    return false;
}

bool derive_identity(std::string& priv, std::string& pub, std::string& address)
{
    return ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, pub, address);
}

void hand_out(const std::string& cand_priv, const std::string& cand_pub, std::string& priv, std::string& pub)
{
    // The caller's old private key is wiped before it is overwritten, so no earlier secret stays
    // in its buffer.
    ov_wipe(priv);
    priv = cand_priv;
    pub = cand_pub;
}

} // namespace

std::string ov_kelvo_wallet_address()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    return ov_kelvo_wallet_load() ? ov_kelvo_main_address : std::string();
}

std::string ov_kelvo_wallet_pubkey()
{
    std::unique_lock<std::recursive_mutex> hold(ov_kelvo_state_lock, std::try_to_lock);
    if (!hold.owns_lock()) return ov_kelvo_held_view()->pubkey;  // a worker holds it across a request
    if (!ov_kelvo_wallet_load()) return {};
    // Publishes the snapshot after a load, so later lock-free calls see the current keys.
    ov_kelvo_held_view_publish();
    // An HD wallet exposes its fixed identity key, not the funds key, which changes with the show
    // index.
    return ov_kelvo_hd ? ov_kelvo_identity_pub : ov_kelvo_main_pub;
}

std::string ov_kelvo_ordinals_address()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!ov_kelvo_wallet_load() || !ov_kelvo_hd) return {};
    return ordinals_receive_address();
}

std::string ov_kelvo_ordinals_address_unlocked()
{
    // No lock and no load: when no HD wallet is held, ov_kelvo_hd is false and this gives "".
    return ordinals_receive_address();
}

bool ov_kelvo_ordinals_key_hash(OvHash160& key_hash, std::string& error)
{
    if (!ov_kelvo_hd) {
        error = "need an HD Kelvo wallet.";
        return false;
    }
    const std::string address = ordinals_receive_address();
    if (address.empty()) {
        error = "could not derive the ordinals address.";
        return false;
    }
    if (!ov_kelvo_address_decode(address, key_hash)) {
        error = "ordinals address decode failed.";
        return false;
    }
    return true;
}

bool ov_kelvo_key_for_hash160(const OvHash160& key_hash, std::string& priv, std::string& pub)
{
    std::string cand_priv, cand_pub, cand_address;
    OvWipeStrings wipe{{&cand_priv}};
    const auto matches = [&](const std::string& address) { return address_has_hash(address, key_hash); };
    // Order is ordinals keys, then identity, then funds keys. The || chain stops at the first
    // success, so later derivations never overwrite the matched candidate.
    if (ov_kelvo_hd && !ov_kelvo_mnemonic.empty()) {
        const bool found = search_account(5, ov_kelvo_recv[5], matches, cand_priv, cand_pub, cand_address) ||
                           (derive_identity(cand_priv, cand_pub, cand_address) && matches(cand_address)) ||
                           search_account(1, ov_kelvo_recv[1], matches, cand_priv, cand_pub, cand_address);
        if (found) {
            hand_out(cand_priv, cand_pub, priv, pub);
            return true;
        }
    }
    // Fallback for single-key wallets, and for HD wallets whose searches found nothing or that
    // have no mnemonic.
    if (!address_has_hash(ov_kelvo_main_address, key_hash)) return false;
    hand_out(ov_kelvo_main_priv, ov_kelvo_main_pub, priv, pub);
    return true;
}

bool find_key_for_address(const std::string& address, std::string& priv, std::string& pub, OvHash160& key_hash)
{
    OvHash160 decoded{};
    // On a decode failure it returns before key_hash or the key outputs are touched.
    if (!ov_kelvo_address_decode(address, decoded)) return false;
    key_hash = decoded;
    if (!ov_kelvo_hd) {
        // A single-key wallet compares the address text exactly, not its hash.
        if (address != ov_kelvo_main_address) return false;
        hand_out(ov_kelvo_main_priv, ov_kelvo_main_pub, priv, pub);
        return true;
    }
    // An HD wallet without a mnemonic finds nothing, not even its main address.
    if (ov_kelvo_mnemonic.empty()) return false;
    std::string cand_priv, cand_pub, cand_address;
    OvWipeStrings wipe{{&cand_priv}};
    const auto equal = [&](const std::string& candidate) { return candidate == address; };
    bool found = false;
    // Accounts 0 to 5 in order, each up to its own counter; the !found test stops the loop at the
    // first account with a match.
    for (uint32_t account = 0; account <= 5 && !found; ++account)
        found = search_account(account, ov_kelvo_recv[account], equal, cand_priv, cand_pub, cand_address);
    // The identity key is tried only when no account matched.
    found = found || (derive_identity(cand_priv, cand_pub, cand_address) && equal(cand_address));
    if (found) hand_out(cand_priv, cand_pub, priv, pub);
    return found;
}

bool is_own_key_hash(const OvHash160& key_hash, const std::vector<TxInput>& inputs, const OvHash160* extra)
{
    // Cheap checks come first: the extra hash, the inputs' key hashes, then the main address.
    // Derivation runs only if none of these match.
    if (extra && *extra == key_hash) return true;
    for (const TxInput& in : inputs)
        if (in.key_hash == key_hash) return true;
    if (address_has_hash(ov_kelvo_main_address, key_hash)) return true;
    if (!ov_kelvo_hd) return false;
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    const auto matches = [&](const std::string& candidate) { return address_has_hash(candidate, key_hash); };
    // Only the funds account 1 is searched here; ordinals keys do not count as own.
    if (!ov_kelvo_mnemonic.empty() && search_account(1, ov_kelvo_recv[1], matches, priv, pub, address)) return true;
    return address_has_hash(ov_kelvo_identity_address, key_hash);
}

std::string address_for_key_hash(const OvHash160& key_hash)
{
    if (address_has_hash(ov_kelvo_main_address, key_hash)) return ov_kelvo_main_address;
    if (ov_kelvo_hd) {
        std::string priv, pub, address;
        OvWipeStrings wipe{{&priv}};
        const auto matches = [&](const std::string& candidate) { return address_has_hash(candidate, key_hash); };
        if (!ov_kelvo_mnemonic.empty() && search_account(1, ov_kelvo_recv[1], matches, priv, pub, address))
            return address;
        if (address_has_hash(ov_kelvo_identity_address, key_hash)) return ov_kelvo_identity_address;
    }
    // Last resort: any coin-cache address whose hash matches, even one that none of the
    // derivations above produced.
    for (const OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache)
        if (address_has_hash(entry.address, key_hash)) return entry.address;
    return {};
}
