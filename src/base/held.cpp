/*
 * Defines the wallet library's shared globals: a recursive mutex, an atomic generation counter,
 * the wallet's identity, key and address strings, contacts, owned ordinals, change coins, the last
 * broadcast, and the gap-scan position with its own mutex. It also defines a wrapper that wipes a
 * string through ov_wipe.
 */
#include "base/held.h"

#include "base/secure.h"

std::recursive_mutex ov_kelvo_state_lock;
std::atomic<uint32_t> ov_kelvo_wallet_generation{0};

std::string ov_kelvo_wallet_id;
bool ov_kelvo_hd = false;
std::string ov_kelvo_mnemonic;
bool ov_kelvo_backup = false;
std::string ov_kelvo_main_priv;
std::string ov_kelvo_main_pub;
std::string ov_kelvo_main_address;
std::string ov_kelvo_identity_pub;
std::string ov_kelvo_identity_address;
std::string ov_kelvo_paymail_alias;
std::string ov_kelvo_ord_avatar;
std::array<uint32_t, 6> ov_kelvo_recv{};
uint32_t ov_kelvo_show_index = 0;
std::vector<LocalOrd> ov_kelvo_owned_ords;
std::vector<OvKelvoContact> ov_kelvo_contacts;
int64_t ov_kelvo_cached_balance = -1;  // not fetched yet
std::array<uint8_t, 32> ov_kelvo_file_key{};
std::array<uint8_t, 16> ov_kelvo_file_salt{};
bool ov_kelvo_file_key_held = false;
OvKelvoSeedCache ov_kelvo_seed_cache;

std::vector<ChangeCoin> ov_kelvo_change_coins;
std::string ov_kelvo_last_broadcast_txid;
int64_t ov_kelvo_last_broadcast_at = 0;

uint32_t ov_kelvo_gap_scan_next = 0;
std::mutex ov_kelvo_gap_scan_mutex;

void ov_kelvo_secure_clear(std::string& s)
{
    ov_wipe(s);
}
