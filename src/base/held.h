// The one wallet that Kelvo approved for this program, held in process memory, and the
// recursive lock that guards it with everything derived from it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One owned ordinal of the wallet file's "ord_owned" list.
struct LocalOrd {
    std::string origin;    // "txid_vout" of the inscription's origin
    std::string txid;      // output that holds the ordinal now
    int32_t vout = 0;
    std::string type;      // content type
    std::string address;   // owner address
    std::string name;
    std::string icon;
    std::string amt;       // token amount, decimal digits
    std::string dec;       // token decimals, as text
    std::string token_id;
    bool hidden = false;
    bool created = false;
};

// One contact of the wallet file.
struct OvKelvoContact {
    std::string dest;  // normalised paymail alias, handle or address
    std::string note;  // at most 80 bytes
};

// An own unconfirmed output of a recent send, with the keys that spend it.
struct ChangeCoin {
    std::string txid;   // as received, not case-folded
    int32_t vout = 0;
    int64_t sats = 0;
    int32_t height = 0; // always 0
    std::string priv_hex;
    std::string pub_hex;
    std::array<uint8_t, 20> key_hash{};
};

// One BIP32 node below the master: the node at the first four indices of a derivation path
// (m/44'/236'/a'/chain), with its compressed public key, so that a run of keys along one chain
// costs a single child step each.
struct OvKelvoChainNode {
    std::array<uint32_t, 4> prefix{};
    std::array<uint8_t, 32> priv{};
    std::array<uint8_t, 32> chain{};
    std::array<uint8_t, 33> pub{};
    uint64_t last_used = 0;  // for least-recently-used replacement
    bool valid = false;
};

// BIP39 seed and BIP32 master-key cache of the held mnemonic, with the chain-level nodes
// derived from that master (valid only while master_valid is set).
struct OvKelvoSeedCache {
    std::array<uint8_t, 64> seed{};
    bool seed_valid = false;
    std::array<uint8_t, 32> master_priv{};
    std::array<uint8_t, 32> master_chain{};
    bool master_valid = false;
    std::array<OvKelvoChainNode, 16> chain_nodes{};
    uint64_t chain_node_clock = 0;
};

// Guards every value below, the seed cache and the caches and files derived from the wallet.
// Lock order: before the registry section lock, the paymail registry mutex, the keep-alive
// mutex and the P2P mutex; after ov_kelvo_gap_scan_mutex.
extern std::recursive_mutex ov_kelvo_state_lock;
// Advances by one at every wipe of the held wallet; read with atomic loads, lock or not.
extern std::atomic<uint32_t> ov_kelvo_wallet_generation;

// The held wallet (all guarded by ov_kelvo_state_lock).
extern std::string ov_kelvo_wallet_id;
extern bool ov_kelvo_hd;
extern std::string ov_kelvo_mnemonic;
extern bool ov_kelvo_backup;
extern std::string ov_kelvo_main_priv;
extern std::string ov_kelvo_main_pub;
extern std::string ov_kelvo_main_address;
extern std::string ov_kelvo_identity_pub;
extern std::string ov_kelvo_identity_address;
extern std::string ov_kelvo_paymail_alias;
extern std::string ov_kelvo_ord_avatar;
extern std::array<uint32_t, 6> ov_kelvo_recv;
extern uint32_t ov_kelvo_show_index;
extern std::vector<LocalOrd> ov_kelvo_owned_ords;
extern std::vector<OvKelvoContact> ov_kelvo_contacts;
extern int64_t ov_kelvo_cached_balance;
extern std::array<uint8_t, 32> ov_kelvo_file_key;
extern std::array<uint8_t, 16> ov_kelvo_file_salt;
extern bool ov_kelvo_file_key_held;
extern OvKelvoSeedCache ov_kelvo_seed_cache;

// Change coins of recent sends (guarded by ov_kelvo_state_lock).
extern std::vector<ChangeCoin> ov_kelvo_change_coins;
extern std::string ov_kelvo_last_broadcast_txid;
extern int64_t ov_kelvo_last_broadcast_at;  // steady-clock nanoseconds

// Next funds index the gap scan will probe. The scan reads and raises it holding both
// ov_kelvo_gap_scan_mutex and ov_kelvo_state_lock; the wipe resets it under the state lock.
extern uint32_t ov_kelvo_gap_scan_next;
// Serialises gap scans; taken before ov_kelvo_state_lock, never after it.
extern std::mutex ov_kelvo_gap_scan_mutex;

// Overwrites the text's bytes, then empties it. No lock.
void ov_kelvo_secure_clear(std::string& s);
