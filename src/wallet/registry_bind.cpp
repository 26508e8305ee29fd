/*
 * Keeps the bind file under <data>/binds that names the registered wallet used by this app
 * instance. The file name is a stem derived from the instance folder. Reads take only "wallet_id";
 * writes replace the whole file with app, instance and id. In app mode the bound id is read afresh
 * from the file on every query and is returned only while wallets.json still lists it. Binding
 * sets the in-memory id before writing the file.
 */
#include "wallet/registry_bind.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/data_dir.h"
#include "base/held.h"
#include "chain/json_text.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/registry.h"
#include "wallet/registry_files.h"

using nlohmann::json;

namespace {

constexpr size_t STEM_MAX = 96;

bool ascii_alnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string ov_kelvo_bind_file_stem(const std::string& instance)
{
    std::string stem;
    stem.reserve(instance.size());
    for (unsigned char c : instance) {
        // Each byte is handled alone, so a two-byte UTF-8 letter becomes "__".
        if (!ascii_alnum(c)) stem += '_';
        else stem += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // The tail is kept, not the head. A 100-character stem loses its first 4 characters.
    if (stem.size() > STEM_MAX) stem.erase(0, stem.size() - STEM_MAX);
    return stem.empty() ? "default" : stem;
}

std::string ov_kelvo_bind_path()
{
    const std::string dir = ov_base_dir() + "/binds";
    ov_platform_create_dirs(dir);  // a failure shows as a bind file that cannot be opened
    return dir + "/" + ov_kelvo_bind_file_stem(ov_kelvo_app_instance) + ".json";
}

std::string ov_kelvo_read_bind_id()
{
    std::string text;
    json bind;
    if (!ov_kelvo_read_file(ov_kelvo_bind_path(), text) || !ov_json_parse_first(text, bind)) return {};
    return ov_json_text(bind, "wallet_id");
}

bool ov_kelvo_write_bind(const std::string& id)
{
    json bind = json::object();
    bind["app"] = ov_kelvo_app_name;
    bind["instance"] = ov_kelvo_app_instance_utf8();
    bind["wallet_id"] = id;
    return ov_kelvo_write_file(ov_kelvo_bind_path(), ov_json_crlf(ov_json_dump(bind, 2)));
}

std::string ov_kelvo_bound_wallet_id()
{
    if (!ov_kelvo_app_mode) {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_wallet_id;
    }
    const std::string id = ov_kelvo_read_bind_id();
    // Checking the registry on every call means a wallet removed from wallets.json stops being
    // reported as bound at once.
    return ov_kelvo_wallet_id_registered(id) ? id : std::string();
}

bool ov_kelvo_bind_wallet(const std::string& id)
{
    if (!ov_kelvo_app_mode || !ov_kelvo_wallet_id_registered(id)) return false;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = id;
    }
    return ov_kelvo_write_bind(id);
}
