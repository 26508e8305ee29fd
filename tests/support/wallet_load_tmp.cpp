// TEMPORARY stand-ins for the wallet load and the paymail announcement until their modules
// land; removed at that merge. Just enough of the load for the connect and notice tests: the
// bound wallet's file through its envelopes, an HD wallet's main and identity keys, or a
// single key, and the wallet's spent-outpoint set.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "chain/address.h"
#include "chain/keys.h"
#include "chain/secure.h"
#include "chain/spent_set.h"
#include "wallet/held.h"
#include "wallet/hooks.h"
#include "wallet/json_io.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_file.h"

using nlohmann::json;

namespace {

bool load_hd(const std::string& mnemonic)
{
    ov_kelvo_mnemonic = mnemonic;
    if (!ov_kelvo_mnemonic_valid()) return false;
    ov_kelvo_hd = true;
    if (!ov_kelvo_derive_account(1, 0, ov_kelvo_main_priv, ov_kelvo_main_pub, ov_kelvo_main_address)) return false;
    const OvKelvoPath identity = {44 | OV_KELVO_HARDENED, 236 | OV_KELVO_HARDENED, 100 | OV_KELVO_HARDENED, 0, 0};
    std::string priv;
    OvWipeStrings wipe{{&priv}};
    return ov_kelvo_derive(identity, priv, ov_kelvo_identity_pub, ov_kelvo_identity_address);
}

bool load_single(const json& wallet)
{
    const auto priv = wallet.find("priv");
    if (priv == wallet.end() || !priv->is_string()) return false;
    ov_kelvo_main_priv = priv->get<std::string>();
    if (ov_kelvo_main_priv.size() != 64 || !ov_kelvo_pub_from_priv(ov_kelvo_main_priv, ov_kelvo_main_pub))
        return false;
    ov_kelvo_main_address = ov_kelvo_address_from_pub(ov_kelvo_main_pub);
    return !ov_kelvo_main_address.empty();
}

bool load_file()
{
    json wallet;
    OvJsonWipe wipe{&wallet};
    if (!ov_kelvo_wallet_read(ov_kelvo_wallet_file_for_id(ov_kelvo_wallet_id), wallet)) return false;
    const auto mnemonic = wallet.find("mnemonic");
    if (mnemonic != wallet.end() && mnemonic->is_string()) return load_hd(mnemonic->get<std::string>());
    return load_single(wallet);
}

} // namespace

bool ov_kelvo_wallet_load()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!ov_kelvo_main_priv.empty() && !ov_kelvo_main_address.empty()) return true;
    if (ov_kelvo_wallet_id.empty()) return false;
    if (load_file()) {
        ov_kelvo_load_spent_outpoints();
        return true;
    }
    ov_kelvo_secure_clear(ov_kelvo_main_priv);
    ov_kelvo_secure_clear(ov_kelvo_mnemonic);
    ov_kelvo_main_pub.clear();
    ov_kelvo_main_address.clear();
    ov_kelvo_hd = false;
    return false;
}

// What the announcement emits for a wallet without an alias.
void ov_kelvo_announce_paymail()
{
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "paymail");
}
