/*
 * Answers what the wallet header shows and reloads the meta that may have changed in the bound
 * wallet's file. ov_kelvo_wallet_info takes ov_kelvo_state_lock and answers from the held wallet
 * while a main address is held, else from the file through info_from_file, which derives no keys.
 * ov_kelvo_load_wallet_meta runs under the caller's lock and only while a main key and address are
 * held. It raises the receive counters, takes the avatar and alias, recomputes keys when recv[1]
 * moved, and republishes the snapshot.
 */
#include "wallet/wallet_meta.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/held.h"
#include "base/held_view.h"
#include "base/settings.h"
#include "chain/json_text.h"
#include "wallet/json_io.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"

using nlohmann::json;

namespace {

// An empty alias gives an empty paymail; "ann" gives "ann@" plus the configured paymail domain.
std::string full_paymail(const std::string& alias)
{
    return alias.empty() ? std::string() : alias + "@" + ov_settings()->paymail_domain;
}

// The saved address and paymail of the bound wallet's file.
bool info_from_file(std::string& address, std::string& paymail, bool& hd)
{
    if (ov_kelvo_wallet_id.empty()) return false;
    // A locked file can be read only once the file key is already held.
    if (!ov_kelvo_file_key_held && ov_kelvo_wallet_locked()) return false;
    json wallet;
    OvJsonWipe wipe{&wallet};
    if (!ov_kelvo_wallet_read(ov_kelvo_wallet_path(), wallet)) return false;
    auto mnemonic = wallet.find("mnemonic");
    auto priv = wallet.find("priv");
    const bool is_hd = mnemonic != wallet.end() && mnemonic->is_string();
    // A file with neither a mnemonic text nor a priv text holds no wallet.
    if (!is_hd && (priv == wallet.end() || !priv->is_string())) return false;
    std::string saved_address, alias;
    if (!ov_json_text_member(wallet, "address", saved_address) || !ov_json_text_member(wallet, "paymail", alias))
        return false;
    // The outputs are written only here, so every false return leaves them as the caller cleared
    // them.
    address = saved_address;
    paymail = full_paymail(alias);
    hd = is_hd;
    return true;
}

} // namespace

bool ov_kelvo_wallet_info(std::string& address, std::string& paymail, bool& hd)
{
    address.clear();
    paymail.clear();
    hd = false;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // No main address is held yet, so the answer comes from the file as saved.
    if (ov_kelvo_main_address.empty()) return info_from_file(address, paymail, hd);
    address = ov_kelvo_main_address;
    hd = ov_kelvo_hd;
    paymail = full_paymail(ov_kelvo_paymail_alias);
    return true;
}

void ov_kelvo_load_wallet_meta()
{
    if (ov_kelvo_main_priv.empty() || ov_kelvo_main_address.empty()) return;
    json wallet;
    OvJsonWipe wipe{&wallet};
    if (!ov_kelvo_wallet_read(ov_kelvo_wallet_path(), wallet)) return;
    // recv[1] is noted before the merge so that keys are recomputed only when the file actually
    // moved it.
    const uint32_t funds_before = ov_kelvo_recv[1];
    auto recv = wallet.find("recv");
    if (recv != wallet.end() && recv->is_array()) {
        // Only the entries both sides have are merged: a longer file array has its extra entries
        // ignored, and a shorter one leaves the remaining held counters unchanged.
        const size_t n = std::min<size_t>(recv->size(), ov_kelvo_recv.size());
        for (size_t i = 0; i < n; ++i) {
            uint32_t counter = 0;
            // Counters only rise. With held 5 and file 3 the value stays 5, and a file value of -1
            // reads as 0 and also leaves it unchanged. A non-integer entry is skipped.
            if (ov_kelvo_recv_counter((*recv)[i], counter) && counter > ov_kelvo_recv[i]) ov_kelvo_recv[i] = counter;
        }
    }
    ov_kelvo_ord_avatar = ov_json_text(wallet, "ord_avatar");
    auto alias = wallet.find("paymail");
    // An alias that is absent or not text keeps the held one, unlike the avatar above.
    if (alias != wallet.end() && alias->is_string()) ov_kelvo_paymail_alias = alias->get<std::string>();
    if (ov_kelvo_hd && ov_kelvo_recv[1] != funds_before) ov_kelvo_refresh_keys();
    // The snapshot is republished so readers see the new counters, avatar and alias.
    ov_kelvo_held_view_publish();
}
