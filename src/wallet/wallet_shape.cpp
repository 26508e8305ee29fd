#include "wallet/wallet_shape.h"

#include "chain/json_text.h"
#include "wallet/json_io.h"
#include "wallet/wallet_contacts.h"

using nlohmann::json;

namespace {

// Keys whose held value replaces the file's. "version" and "backup" are Kelvo's once the
// file exists: this program never changes them, so a newer value in the file stays.
const char* const HD_OWNED[] = {"recv", "show", "identity", "address", "paymail", "ord_avatar"};
const char* const SINGLE_OWNED[] = {"priv", "pub", "address", "ord_avatar"};

// The member's text in place (no copy of a secret), null when absent or of another kind.
const std::string* text_ref(const json& obj, const char* key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string ord_key(const json& e)
{
    if (!e.is_object()) return "#" + ov_json_dump(e, -1);
    auto vout = e.find("vout");
    const std::string vout_text = vout != e.end() ? ov_json_dump(*vout, -1) : "";
    return ov_json_text(e, "origin") + "|" + ov_json_text(e, "txid") + "|" + vout_text;
}

std::string contact_key(const json& e)
{
    const std::string* dest = e.is_object() ? text_ref(e, "dest") : nullptr;
    return dest ? ov_kelvo_contact_dest_normalize(*dest) : "#" + ov_json_dump(e, -1);
}

// Held entries first, then the file's entries that are neither held nor known to the
// baseline (those Kelvo added since this program last read or wrote the file).
void merge_list(json& file, const json& held, const char* key, std::string (*key_of)(const json&),
                const std::set<std::string>* baseline)
{
    json merged = held.contains(key) ? held.at(key) : json::array();
    std::set<std::string> held_keys;
    for (const json& e : merged) held_keys.insert(key_of(e));
    auto old = file.find(key);
    if (old != file.end() && old->is_array()) {
        for (const json& e : *old) {
            const std::string k = key_of(e);
            if (held_keys.count(k) || (baseline && baseline->count(k))) continue;
            merged.push_back(e);
        }
    }
    if (merged.empty()) ov_json_erase_wiped(file, key);
    else ov_json_set_wiped(file, key, std::move(merged));
}

bool hex_equal(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    const auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}

// The file still holds the wallet this program holds: the same mnemonic, or for a single-key
// wallet no mnemonic and the same key. Anything else means Kelvo replaced the wallet.
bool same_wallet(const json& file, const json& held)
{
    const std::string* file_mnemonic = text_ref(file, "mnemonic");
    const std::string* held_mnemonic = text_ref(held, "mnemonic");
    if (held_mnemonic) return file_mnemonic && *file_mnemonic == *held_mnemonic;
    if (file_mnemonic) return false;
    const std::string* file_priv = text_ref(file, "priv");
    const std::string* held_priv = text_ref(held, "priv");
    return file_priv && held_priv && hex_equal(*file_priv, *held_priv);
}

} // namespace

json ov_kelvo_local_ord_json(const LocalOrd& ord)
{
    json e = {{"origin", ord.origin}, {"txid", ord.txid}, {"vout", ord.vout}, {"created", ord.created}};
    const std::pair<const char*, const std::string*> optional[] = {
        {"type", &ord.type}, {"address", &ord.address}, {"name", &ord.name},        {"icon", &ord.icon},
        {"amt", &ord.amt},   {"dec", &ord.dec},         {"token_id", &ord.token_id}};
    for (const auto& [key, value] : optional)
        if (!value->empty()) e[key] = *value;
    if (ord.hidden) e["hidden"] = true;
    return e;
}

json ov_kelvo_wallet_held_json()
{
    json w = json::object();
    if (ov_kelvo_hd) {
        w["version"] = 2;
        w["mnemonic"] = ov_kelvo_mnemonic;
        w["backup"] = ov_kelvo_backup;
        json recv = json::array();
        for (uint32_t r : ov_kelvo_recv) recv.push_back(r);
        w["recv"] = std::move(recv);
        w["show"] = ov_kelvo_show_index;
        w["identity"] = ov_kelvo_identity_address;
        if (!ov_kelvo_paymail_alias.empty()) w["paymail"] = ov_kelvo_paymail_alias;
    } else {
        w["priv"] = ov_kelvo_main_priv;
        w["pub"] = ov_kelvo_main_pub;
    }
    w["address"] = ov_kelvo_main_address;
    if (!ov_kelvo_ord_avatar.empty()) w["ord_avatar"] = ov_kelvo_ord_avatar;
    if (!ov_kelvo_owned_ords.empty()) {
        json owned = json::array();
        for (const LocalOrd& ord : ov_kelvo_owned_ords) owned.push_back(ov_kelvo_local_ord_json(ord));
        w["ord_owned"] = std::move(owned);
    }
    ov_kelvo_contacts_to_json(w);
    return w;
}

OvKelvoListBaseline ov_kelvo_list_baseline_of(const json& wallet)
{
    OvKelvoListBaseline b;
    auto ords = wallet.find("ord_owned");
    if (ords != wallet.end() && ords->is_array())
        for (const json& e : *ords) b.ords.insert(ord_key(e));
    auto contacts = wallet.find("contacts");
    if (contacts != wallet.end() && contacts->is_array())
        for (const json& e : *contacts) b.contacts.insert(contact_key(e));
    return b;
}

bool ov_kelvo_wallet_merge(json& file, const json& held, const OvKelvoListBaseline* baseline)
{
    if (!file.is_object() || !same_wallet(file, held)) return false;
    const bool hd = held.contains("mnemonic");
    for (const char* key : {"version", "backup"})
        if (hd && !file.contains(key)) file[key] = held.at(key);
    const auto set_owned = [&](const char* key) {
        // An empty alias or avatar is not written by this program, so Kelvo's value stays.
        if (held.contains(key)) ov_json_set_wiped(file, key, held.at(key));
    };
    if (hd) for (const char* key : HD_OWNED) set_owned(key);
    else for (const char* key : SINGLE_OWNED) set_owned(key);
    merge_list(file, held, "ord_owned", ord_key, baseline ? &baseline->ords : nullptr);
    merge_list(file, held, "contacts", contact_key, baseline ? &baseline->contacts : nullptr);
    return true;
}
