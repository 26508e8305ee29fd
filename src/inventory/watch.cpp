/*
 * Builds the deduplicated list of addresses the held wallet watches, and reads one explorer
 * output's locking script as a BSV-20 inscription. The list takes the own addresses first, then
 * the identity and main addresses, the HD ordinals receive range and visible owned entries.
 * Parsing decodes the script hex, extracts the inscription and its owner hash, and stores a
 * non-empty body in the content cache under its outpoint.
 */
#include "inventory/watch.h"

#include "base/held.h"
#include "base/secure.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "coins/own_addresses.h"
#include "inventory/content_cache.h"
#include "inventory/ord_script.h"

#include <algorithm>

namespace {

void add_address(std::vector<std::string>& list, const std::string& address)
{
    // Empty addresses are dropped and a repeat keeps its first position; each insert searches the
    // list linearly.
    if (address.empty() || std::find(list.begin(), list.end(), address) != list.end()) return;
    list.push_back(address);
}

void add_ordinals_receive(std::vector<std::string>& list)
{
    if (!ov_kelvo_hd || ov_kelvo_mnemonic.empty()) return;
    // The range is inclusive: a value of 3 in ov_kelvo_recv[5] derives four addresses, indexes 0
    // to 3. Each private key is wiped right after derivation, and a failed derivation is skipped.
    for (uint32_t i = 0; i <= ov_kelvo_recv[5]; ++i) {
        const OvKelvoPath path = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236, OV_KELVO_HARDENED + 5, 0, i};
        std::string priv, pub, address;
        const bool ok = ov_kelvo_derive(path, priv, pub, address);
        ov_wipe(priv);
        if (ok) add_address(list, address);
    }
}

}  // namespace

void ov_kelvo_watch_addresses(std::vector<std::string>& out)
{
    std::vector<std::string> own;
    ov_kelvo_own_addresses(own);
    out.clear();
    for (const std::string& a : own) add_address(out, a);
    add_address(out, ov_kelvo_identity_address);
    add_address(out, ov_kelvo_main_address);
    add_ordinals_receive(out);
    for (const LocalOrd& record : ov_kelvo_owned_ords)
        if (!record.hidden) add_address(out, record.address);
}

bool ov_kelvo_parse_vout_inscription(const nlohmann::json& output, const std::string& txid, int n,
                                     OvHash160& hash160, Bsv20Fields& fields, std::string& origin)
{
    origin.clear();
    fields = Bsv20Fields{};
    hash160.fill(0);
    if (!output.is_object()) return false;
    auto spk = output.find("scriptPubKey");
    if (spk == output.end() || !spk->is_object()) return false;
    auto hex = spk->find("hex");
    if (hex == spk->end() || !hex->is_string() || hex->get_ref<const std::string&>().empty()) return false;
    OvKelvoScriptInscription insc;
    if (!ov_kelvo_script_inscription(ov_kelvo_hex_decode(hex->get<std::string>()), insc)) return false;
    // The owner hash is set before the BSV-20 check, so a false from that check still leaves it
    // filled.
    hash160 = insc.owner;
    if (!ov_kelvo_parse_bsv20(insc.body, fields)) return false;
    origin = txid + "_" + std::to_string(n);
    if (!insc.body.empty()) ov_kelvo_cache_put_content(origin, insc.type, insc.body);
    return true;
}
