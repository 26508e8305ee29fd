/*
 * Loads the bound wallet file into the held globals. It reads the text and opens an "OV-REST1" or
 * "OV-LOCK1" envelope. It then fills either the HD state (mnemonic, counters, derived keys) or a
 * single key whose stored public key and address must match what the key derives. Both kinds read
 * owned ordinals, contacts, alias and avatar through read_common. ov_kelvo_wallet_load returns at
 * once when a main key and address are held; on failure it clears everything loaded, and in both
 * cases it publishes the snapshot.
 */
#include "wallet/wallet_load.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/held.h"
#include "base/held_view.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/spent_set.h"
#include "wallet/file_io.h"
#include "wallet/identity.h"
#include "wallet/json_io.h"
#include "wallet/label_registry.h"
#include "wallet/registry.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_contacts.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_wipe.h"

using nlohmann::json;

namespace {

bool bool_member(const json& obj, const char* key, bool fallback, bool& out)
{
    // out gets the fallback first, so an absent key yields the fallback and true. A present
    // non-boolean yields false with out still at the fallback.
    out = fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

// An output index: absent is 0; an integer outside int32 counts as unreadable.
bool vout_member(const json& obj, int32_t& out)
{
    out = 0;
    auto it = obj.find("vout");
    if (it == obj.end()) return true;
    // Unsigned numbers are checked on their own path so that values above INT64_MAX are not read
    // as signed. Example: 3000000000 exceeds INT32_MAX, so the result is false.
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(INT32_MAX)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    if (!it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// One "ord_owned" entry; false when a member holds another JSON kind.
bool local_ord_of(const json& e, LocalOrd& ord)
{
    const std::pair<const char*, std::string*> texts[] = {
        {"origin", &ord.origin}, {"txid", &ord.txid}, {"type", &ord.type}, {"address", &ord.address},
        {"name", &ord.name},     {"icon", &ord.icon}, {"amt", &ord.amt},   {"dec", &ord.dec},
        {"token_id", &ord.token_id}};
    for (const auto& [key, out] : texts)
        if (!ov_json_text_member(e, key, *out)) return false;
    // When absent, hidden defaults to false and created to true.
    return vout_member(e, ord.vout) && bool_member(e, "hidden", false, ord.hidden) &&
           bool_member(e, "created", true, ord.created);
}

bool read_owned(const json& wallet)
{
    // Cleared first so entries never pile up across loads. A missing or non-array list means no
    // entries, not an error.
    ov_kelvo_owned_ords.clear();
    auto list = wallet.find("ord_owned");
    if (list == wallet.end() || !list->is_array()) return true;
    for (const json& e : *list) {
        // Non-object entries are skipped, but an object with a wrongly typed member fails the
        // whole load. Entries with an empty origin are dropped.
        if (!e.is_object()) continue;
        LocalOrd ord;
        if (!local_ord_of(e, ord)) return false;
        if (!ord.origin.empty()) ov_kelvo_owned_ords.push_back(std::move(ord));
    }
    return true;
}

void read_alias_and_avatar(const json& wallet)
{
    auto alias = wallet.find("paymail");
    // A missing or non-text value leaves the held alias and avatar as they are.
    if (alias != wallet.end() && alias->is_string()) ov_kelvo_paymail_alias = alias->get<std::string>();
    auto avatar = wallet.find("ord_avatar");
    if (avatar != wallet.end() && avatar->is_string()) ov_kelvo_ord_avatar = avatar->get<std::string>();
}

// The lists and texts that both wallet kinds read.
bool read_common(const json& wallet)
{
    read_alias_and_avatar(wallet);
    return read_owned(wallet) && ov_kelvo_contacts_from_json(wallet);
}

void read_recv_and_show(const json& wallet)
{
    auto recv = wallet.find("recv");
    if (recv != wallet.end() && recv->is_array()) {
        // Only the first n counters are read: extra file entries are ignored, and counters the
        // file lacks keep their current values. A non-integer entry leaves its counter untouched.
        const size_t n = std::min<size_t>(recv->size(), ov_kelvo_recv.size());
        for (size_t i = 0; i < n; ++i) ov_kelvo_recv_counter((*recv)[i], ov_kelvo_recv[i]);
    }
    // The show index defaults to the highest funds index.
    ov_kelvo_show_index = ov_kelvo_recv[1];
    auto show = wallet.find("show");
    if (show == wallet.end() || !show->is_number_integer()) return;
    // A negative index reads as the highest funds index, as it would taken to 32 bits.
    const bool negative = !show->is_number_unsigned() && show->get<int64_t>() < 0;
    // An index above recv[1] is ignored. Example: with recv[1] = 7, show 9 stays at 7 while show 3
    // gives 3.
    if (!negative && show->get<uint64_t>() <= ov_kelvo_recv[1])
        ov_kelvo_show_index = static_cast<uint32_t>(show->get<uint64_t>());
}

bool open_rest1(json& value)
{
    std::string plain;
    OvWipeStrings wipe{{&plain}};
    json opened;
    // plain is wiped by the guard whether parsing succeeds or not. The envelope is wiped before it
    // is replaced.
    if (!ov_kelvo_rest1_unprotect(value, plain) || !ov_json_parse_whole(plain, opened)) return false;
    ov_json_wipe(value);
    value = std::move(opened);
    return true;
}

// The wallet object inside the file's text; was_plain tells whether the file had no envelope.
bool open_wallet_text(const std::string& text, json& wallet, bool& was_plain)
{
    std::string kind;
    if (!ov_json_parse_whole(text, wallet) || !ov_kelvo_envelope_kind(wallet, kind)) return false;
    // True only when the outer text had no envelope; opening a REST1 envelope does not make the
    // file plain.
    was_plain = kind.empty();
    // The opened object's envelope is read again, so a REST1 envelope that holds an OV-LOCK1
    // envelope is opened by the next line.
    if (kind == OV_KELVO_REST1 && (!open_rest1(wallet) || !ov_kelvo_envelope_kind(wallet, kind))) return false;
    if (kind == OV_KELVO_LOCK1 && !ov_kelvo_lock1_open(wallet)) return false;
    return wallet.is_object();
}

bool load_hd(const json& wallet)
{
    // The caller has already checked that mnemonic is a string.
    ov_kelvo_mnemonic = wallet.at("mnemonic").get<std::string>();
    if (!ov_kelvo_mnemonic_valid()) return false;
    // Set before the remaining reads so that ov_kelvo_refresh_keys takes the HD path.
    ov_kelvo_hd = true;
    if (!bool_member(wallet, "backup", false, ov_kelvo_backup)) return false;
    read_recv_and_show(wallet);
    // Keys are derived last, from the counters and show index just read.
    return read_common(wallet) && ov_kelvo_refresh_keys();
}

// The single key's public key and address come from the key itself: change sent to an address
// that the key cannot spend would be lost, so a file that names another one is refused.
bool load_single(const json& wallet)
{
    std::string priv, pub, address, derived_pub;
    OvWipeStrings wipe{{&priv}};
    if (!ov_json_text_member(wallet, "priv", priv) || !ov_json_text_member(wallet, "pub", pub) ||
        !ov_json_text_member(wallet, "address", address))
        return false;
    // The private key must be exactly 64 characters before anything is derived from it.
    if (!read_common(wallet) || priv.size() != 64) return false;
    if (!ov_kelvo_pub_from_priv(priv, derived_pub)) return false;
    const std::string derived_address = ov_kelvo_address_from_pub(derived_pub);
    if (derived_address.empty()) return false;
    // A stored public key is compared in compressed form, so an uncompressed copy of the same key
    // passes. An empty public key or address is accepted and replaced by the derived one.
    if (!pub.empty() && ov_pubkey_compressed_hex(ov_kelvo_hex_decode(pub)) != derived_pub) return false;
    if (!address.empty() && address != derived_address) return false;
    // The old key is wiped before the new one is assigned.
    ov_kelvo_secure_clear(ov_kelvo_main_priv);
    ov_kelvo_main_priv = priv;
    ov_kelvo_main_pub = derived_pub;
    ov_kelvo_main_address = derived_address;
    return true;
}

bool load_from_file()
{
    if (ov_kelvo_wallet_id.empty()) return false;
    // Only the id's own file is read, never the legacy path, so nothing loads without a bound id.
    const std::string path = ov_kelvo_wallet_file_for_id(ov_kelvo_wallet_id);
    std::string text;
    json wallet;
    OvWipeStrings wipe_text{{&text}};
    OvJsonWipe wipe_wallet{&wallet};
    bool was_plain = false;
    // text and wallet are wiped by the guards on every exit.
    if (path.empty() || !ov_kelvo_read_file(path, text) || !open_wallet_text(text, wallet, was_plain)) return false;

    // Held content is cleared only once the file has opened.
    ov_kelvo_clear_wallet_content();
    auto mnemonic = wallet.find("mnemonic");
    // A string mnemonic makes the wallet HD; otherwise the single-key fields are required.
    const bool hd = mnemonic != wallet.end() && mnemonic->is_string();
    if (!(hd ? load_hd(wallet) : load_single(wallet))) return false;

    ov_kelvo_load_spent_outpoints();
    // The baseline is set before the re-save, because a save with a held file key merges against
    // it.
    ov_kelvo_wallet_baseline_set(path, wallet);
    // Its result is ignored: a failed re-seal never fails the load.
    ov_kelvo_wallet_persist(was_plain, path, text);
    return true;
}

} // namespace

bool ov_kelvo_recv_counter(const json& value, uint32_t& counter)
{
    // A non-integer leaves counter untouched and returns false.
    if (!value.is_number_integer()) return false;
    if (value.is_number_unsigned()) {
        // Values are clamped: -5 gives 0, and anything above OV_KELVO_RECV_MAX gives
        // OV_KELVO_RECV_MAX.
        counter = static_cast<uint32_t>(std::min<uint64_t>(value.get<uint64_t>(), OV_KELVO_RECV_MAX));
        return true;
    }
    const int64_t v = value.get<int64_t>();
    counter = v < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(v, OV_KELVO_RECV_MAX));
    return true;
}

bool ov_kelvo_wallet_load()
{
    // A held main key and address count as loaded, so the file is not read again.
    if (!ov_kelvo_main_priv.empty() && !ov_kelvo_main_address.empty()) return true;
    const bool loaded = load_from_file();
    if (!loaded) ov_kelvo_clear_loaded_wallet();  // nothing of the file stays in memory: no key, no mnemonic, no lists
    ov_kelvo_held_view_publish();
    return loaded;
}

bool ov_kelvo_refresh_keys()
{
    if (!ov_kelvo_hd) return !ov_kelvo_main_address.empty();
    // Clamps the show index so the funds key below is never derived past the receive counter.
    if (ov_kelvo_show_index > ov_kelvo_recv[1]) ov_kelvo_show_index = ov_kelvo_recv[1];
    if (ov_kelvo_mnemonic.empty()) return false;

    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    if (!ov_kelvo_derive_account(1, ov_kelvo_show_index, priv, pub, address)) return false;
    // The cached balance is reset to -1 when the derived address differs from the held one.
    if (address != ov_kelvo_main_address) ov_kelvo_cached_balance = -1;
    ov_kelvo_secure_clear(ov_kelvo_main_priv);
    ov_kelvo_main_priv = priv;
    ov_kelvo_main_pub = pub;
    ov_kelvo_main_address = address;

    if (!ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, pub, address)) return false;
    // The identity private key is wiped at once; only its public key and address are kept.
    ov_wipe(priv);
    ov_kelvo_identity_pub = pub;
    ov_kelvo_identity_address = address;

    // The ordinals address is passed on only when its derivation succeeds; a failure there does
    // not fail the refresh.
    if (ov_kelvo_derive_account(5, ov_kelvo_recv[5], priv, pub, address) && !ov_kelvo_identity_pub.empty())
        ov_paymail_set_ord_address(address);
    ov_kelvo_held_view_publish();
    return true;
}

bool ov_kelvo_is_connected()
{
    // The window thread asks this before every action: it never waits for a worker that holds
    // the lock across a request, it answers from the last snapshot instead.
    std::unique_lock<std::recursive_mutex> hold(ov_kelvo_state_lock, std::try_to_lock);
    if (!hold.owns_lock()) return ov_kelvo_held_view()->connected;
    // Connected means a loaded HD wallet; a single-key wallet reports false.
    const bool connected = ov_kelvo_wallet_load() && ov_kelvo_hd;
    ov_kelvo_held_view_publish();
    return connected;
}
