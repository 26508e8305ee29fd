/*
 * Builds the list of addresses the wallet's coins may sit at, deduplicated through a seen-set that
 * keeps each first occurrence. Also tests an address against the house games' oracle addresses in
 * the settings.
 */
#include "coins/own_addresses.h"

#include <unordered_set>

#include "base/held.h"
#include "base/secure.h"
#include "base/settings.h"
#include "chain/keys.h"
#include "wallet/wallet_keys.h"

namespace {

// Appends to the caller's vector; seen records each address added, so a repeat or an empty address
// is skipped.
struct AddressList {
    std::vector<std::string>& out;
    std::unordered_set<std::string> seen;

    void add(const std::string& address)
    {
        if (!address.empty() && seen.insert(address).second) out.push_back(address);
    }
};

void add_funds_addresses(AddressList& list)
{
    // Without a mnemonic no funds address is derived, so none is listed.
    if (ov_kelvo_mnemonic.empty()) return;
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    // 64-bit counter: a counter of 2^32-1 still ends.
    for (uint64_t i = 0; i <= ov_kelvo_recv[1]; ++i)
        if (ov_kelvo_derive_account(1, static_cast<uint32_t>(i), priv, pub, address)) list.add(address);
}

bool wallet_holds_key(const std::string& address)
{
    std::string priv, pub;
    OvHash160 key_hash{};
    OvWipeStrings wipe{{&priv}};
    return find_key_for_address(address, priv, pub, key_hash);
}

} // namespace

void ov_kelvo_own_addresses(std::vector<std::string>& out)
{
    out.clear();
    AddressList list{out, {}};
    if (ov_kelvo_hd) {
        add_funds_addresses(list);
        list.add(ov_kelvo_identity_address);
    } else {
        list.add(ov_kelvo_main_address);
    }
    const auto settings = ov_settings();
    for (const OvHouseGame& game : settings->house_games)
        for (size_t column : {2, 0, 1}) {
            const std::string& oracle = game.oracles[column];
            // The seen check comes before the key lookup, so an oracle address already listed
            // costs no search of the wallet's keys.
            if (!oracle.empty() && !list.seen.count(oracle) && wallet_holds_key(oracle)) list.add(oracle);
        }
}

bool ov_kelvo_is_house_oracle(const std::string& address)
{
    if (address.empty()) return false;
    const auto settings = ov_settings();
    for (const OvHouseGame& game : settings->house_games)
        if (address == game.oracles[0] || address == game.oracles[2]) return true;
    return false;
}
