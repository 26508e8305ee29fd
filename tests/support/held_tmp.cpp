// TEMPORARY stand-in for src/wallet/held.cpp: the held-wallet globals the ordinal and
// spent-set modules read. Delete when held.cpp is merged.
#include "wallet/held.h"

std::recursive_mutex ov_kelvo_state_lock;
std::atomic<uint32_t> ov_kelvo_wallet_generation{0};
std::string ov_kelvo_wallet_id;
std::string ov_kelvo_main_address;
std::string ov_kelvo_identity_pub;
std::string ov_kelvo_identity_address;
std::vector<ChangeCoin> ov_kelvo_change_coins;
