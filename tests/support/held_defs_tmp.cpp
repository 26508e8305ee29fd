// Temporary: definitions of the held-wallet globals that the chain tests link against, until
// the held-wallet module defines them in the library. Remove when it lands.
#include "wallet/held.h"

std::recursive_mutex ov_kelvo_state_lock;
std::string ov_kelvo_mnemonic;
OvKelvoSeedCache ov_kelvo_seed_cache;
