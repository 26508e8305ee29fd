#include "wallet/registry.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/data_dir.h"
#include "base/held.h"
#include "base/hooks.h"
#include "base/secure.h"
#include "base/text.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/registry_bind.h"
#include "wallet/registry_files.h"
#include "wallet/registry_lock.h"

using nlohmann::json;

bool ov_kelvo_app_mode = false;
std::string ov_kelvo_app_name;
std::string ov_kelvo_app_instance;

namespace {

// Moves or, failing that, copies the legacy file to the target; the legacy file is removed
// only once a complete copy exists.
bool move_legacy_file(const std::string& legacy, const std::string& target)
{
    if (ov_kelvo_replace_file(legacy, target)) return true;
    std::string err;
    std::string bytes;
    OvWipeStrings wipe{{&bytes}};  // the legacy file may hold a plain mnemonic
    if (!ov_kelvo_read_file(legacy, bytes)) return false;
    if (!ov_platform_write_file_atomic(target, bytes, err)) return false;
    ov_kelvo_remove_file(legacy);
    return true;
}

// Puts the moved file back when the registry could not record it, so the wallet is not left
// in a folder no registry names.
void restore_legacy_file(const std::string& target, const std::string& legacy)
{
    if (move_legacy_file(target, legacy)) return;
    ov_kelvo_emit_status("The legacy Kelvo wallet was moved to " + target +
                         " but could not be registered in wallets.json.\n");
}

// The id the single-wallet rule binds: the sole element's strict-form id, else "".
std::string sole_wallet_id(const json& registry)
{
    const json& wallets = registry.at("wallets");
    if (wallets.size() != 1 || !wallets[0].is_object()) return {};
    auto it = wallets[0].find("id");
    if (it == wallets[0].end() || !it->is_string()) return {};
    std::string id = it->get<std::string>();
    return ov_kelvo_wallet_id_form_ok(id) ? id : std::string();
}

} // namespace

std::string ov_kelvo_legacy_wallet_path()
{
    return ov_base_dir() + "/orvanet_kelvo.json";
}

std::string ov_kelvo_app_instance_utf8()
{
    if (ov_utf8_valid(ov_kelvo_app_instance)) return ov_kelvo_app_instance;
    return ov_platform_ansi_to_utf8(ov_kelvo_app_instance);
}

void ov_kelvo_migrate_legacy_wallet()
{
    OvKelvoRegistrySection section;
    const std::string legacy = ov_kelvo_legacy_wallet_path();
    if (!ov_kelvo_file_exists(legacy) || !section.may_write()) return;
    json registry;
    if (ov_kelvo_read_wallets(registry) == OvKelvoRegistryRead::unreadable) return;
    if (!registry["wallets"].empty()) return;

    const std::string id = ov_kelvo_new_id();
    const std::string target = ov_kelvo_wallet_file_for_id(id);
    ov_platform_create_dirs(ov_kelvo_parent_dir(target));
    if (!move_legacy_file(legacy, target)) return;  // the next start tries again

    registry["wallets"].push_back({{"id", id}, {"name", "Wallet 1"}});
    registry["active"] = id;
    if (!ov_kelvo_save_wallets(registry)) restore_legacy_file(target, legacy);
}

void ov_kelvo_register_app(const std::string& instance, const std::string& app)
{
    ov_kelvo_app_mode = true;
    ov_kelvo_app_name = app.empty() ? "App" : app;
    ov_kelvo_app_instance = instance.empty() ? "." : instance;

    std::string id;
    {
        OvKelvoRegistrySection section;
        ov_kelvo_migrate_legacy_wallet();
        const json registry = ov_kelvo_load_wallets();
        const std::string named = ov_kelvo_read_bind_id();
        if (!named.empty()) {
            // The user approved that wallet for this app, not whichever one is listed now: a
            // bind file naming a wallet that is gone leaves the app unbound until the next
            // connect, and the file as it is.
            if (ov_kelvo_wallet_id_form_ok(named) && ov_kelvo_wallet_id_listed(registry, named)) id = named;
        } else {
            id = sole_wallet_id(registry);
            if (!id.empty()) ov_kelvo_write_bind(id);
        }
    }
    // Lock order: the state lock is never taken inside the registry section.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = id;
}
