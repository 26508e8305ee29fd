/*
 * Reads and writes wallets.json, the shared list of wallets, and derives wallet ids and wallet
 * file paths. A read takes no lock. It always yields an object with a "wallets" array and reports
 * whether the file was missing, good or unreadable. ov_kelvo_save_wallets writes nothing unless
 * the caller is inside a registry section that holds the byte lock. Ids taken from files must pass
 * the strict-form check before they become folder names or list entries.
 */
#include "wallet/registry_files.h"

#include <chrono>
#include <mutex>

#include "base/data_dir.h"
#include "base/held.h"
#include "chain/json_text.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/registry_lock.h"

using nlohmann::json;

std::string ov_kelvo_wallets_path()
{
    return ov_base_dir() + "/wallets.json";
}

OvKelvoRegistryRead ov_kelvo_read_wallets(json& out)
{
    // out starts as an empty registry, so callers get a usable object even when the file is
    // missing or unreadable.
    out = json::object();
    out["wallets"] = json::array();
    std::string text;
    const OvFileRead read = ov_kelvo_read_file_status(ov_kelvo_wallets_path(), text);
    if (read == OvFileRead::missing) return OvKelvoRegistryRead::missing;
    json parsed;
    if (read != OvFileRead::ok || !ov_json_parse_first(text, parsed) || !parsed.is_object())
        return OvKelvoRegistryRead::unreadable;
    auto it = parsed.find("wallets");
    // A "wallets" that is not an array counts as unreadable rather than being replaced. That keeps
    // a later save from overwriting it with an empty list.
    if (it != parsed.end() && !it->is_array()) return OvKelvoRegistryRead::unreadable;
    if (it == parsed.end()) parsed["wallets"] = json::array();
    out = std::move(parsed);
    return OvKelvoRegistryRead::ok;
}

json ov_kelvo_load_wallets()
{
    json registry;
    // The status is dropped, so an unreadable file looks like an empty registry here. This form
    // suits reading only, never a read-modify-write.
    ov_kelvo_read_wallets(registry);
    return registry;
}

bool ov_kelvo_save_wallets(const json& registry)
{
    if (!ov_kelvo_registry_may_write()) return false;
    // The newline is added before CR LF conversion, so the file ends in one CR LF.
    const std::string text = ov_json_crlf(ov_json_dump(registry, 2) + "\n");
    std::string err;
    return ov_platform_write_file_atomic(ov_kelvo_wallets_path(), text, err);
}

bool ov_kelvo_wallet_id_form_ok(const std::string& id)
{
    if (id.empty() || id.size() > 64) return false;
    for (unsigned char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

bool ov_kelvo_wallet_id_listed(const json& registry, const std::string& id)
{
    auto it = registry.find("wallets");
    if (id.empty() || it == registry.end() || !it->is_array()) return false;
    for (const json& e : *it)
        if (ov_json_text(e, "id") == id) return true;
    return false;
}

bool ov_kelvo_wallet_id_registered(const std::string& id)
{
    if (!ov_kelvo_wallet_id_form_ok(id)) return false;
    return ov_kelvo_wallet_id_listed(ov_kelvo_load_wallets(), id);
}

std::string ov_kelvo_wallet_file_for_id(const std::string& id)
{
    // The id becomes a folder name: only the strict form, so no id reaches outside <data>.
    if (!ov_kelvo_wallet_id_form_ok(id)) return {};
    return ov_base_dir() + "/wallets" + "/" + id + "/wallet.json";
}

std::string ov_kelvo_new_id()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Ids are time-based. For example, 12345 ms gives "w12345", which is well inside the
    // 64-character strict form.
    return "w" + std::to_string(ms.count());
}

std::vector<OvKelvoWalletEntry> ov_kelvo_list_wallets()
{
    OvKelvoRegistrySection section;
    std::vector<OvKelvoWalletEntry> list;
    const json registry = ov_kelvo_load_wallets();
    for (const json& e : registry.at("wallets")) {
        std::string id = ov_json_text(e, "id");
        // Entries with an id that is not in the strict form are skipped, so callers never receive
        // an id that cannot be turned into a path.
        if (!ov_kelvo_wallet_id_form_ok(id)) continue;
        std::string name = ov_json_text(e, "name");
        if (name.empty()) name = id;
        list.push_back({std::move(id), std::move(name)});
    }
    return list;
}

std::string ov_kelvo_wallet_display_name(const std::string& id)
{
    // Takes the registry section through ov_kelvo_list_wallets. If no entry matches, the id itself
    // is returned.
    for (const OvKelvoWalletEntry& e : ov_kelvo_list_wallets())
        if (e.id == id) return e.name;
    return id;
}

void ov_kelvo_name_wallet_after_alias(const std::string& id)
{
    std::string alias;
    {
        // The alias is copied under the state lock and the lock is released before the section is
        // entered, keeping the lock order that forbids the state lock inside the section.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        alias = ov_kelvo_paymail_alias;
    }
    if (id.empty() || alias.empty()) return;
    OvKelvoRegistrySection section;
    json registry;
    // Never rebuild a registry we could not read: that would erase Kelvo's wallet list.
    if (ov_kelvo_read_wallets(registry) == OvKelvoRegistryRead::unreadable) return;
    bool changed = false;
    for (json& e : registry["wallets"]) {
        if (ov_json_text(e, "id") != id) continue;
        auto name = e.find("name");
        // An entry whose name already equals the alias is left alone, so an unchanged registry is
        // never rewritten.
        if (name != e.end() && name->is_string() && name->get<std::string>() == alias) continue;
        e["name"] = alias;
        changed = true;
    }
    if (changed) ov_kelvo_save_wallets(registry);
}
