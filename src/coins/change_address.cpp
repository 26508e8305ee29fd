#include "coins/change_address.h"

#include "base/held.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/keys.h"
#include "coins/own_addresses.h"

namespace {

// The first funds address that decodes and is no oracle; false when there is none.
bool first_free_funds_hash(OvHash160& hash)
{
    if (!ov_kelvo_hd || ov_kelvo_mnemonic.empty()) return false;
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    // 64-bit counter: a counter of 2^32-1 still ends.
    for (uint64_t i = 0; i <= ov_kelvo_recv[1]; ++i) {
        if (!ov_kelvo_derive_account(1, static_cast<uint32_t>(i), priv, pub, address)) continue;
        if (address.empty() || ov_kelvo_is_house_oracle(address)) continue;
        if (ov_kelvo_address_decode(address, hash)) return true;
    }
    return false;
}

} // namespace

bool choose_change_address(OvHash160& change_key_hash, std::string& error)
{
    if (!ov_kelvo_address_decode(ov_kelvo_main_address, change_key_hash)) {
        error = "kelvo address decode failed.";
        return false;
    }
    if (!ov_kelvo_is_house_oracle(ov_kelvo_main_address)) return true;
    if (first_free_funds_hash(change_key_hash)) return true;
    change_key_hash = {};
    error = "change would land on a house oracle.";
    return false;
}
