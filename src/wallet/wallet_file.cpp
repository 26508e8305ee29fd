#include "wallet/wallet_file.h"

#include <mutex>

#include "base/held.h"
#include "base/hooks.h"
#include "base/secure.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/registry.h"
#include "wallet/registry_files.h"
#include "wallet/registry_lock.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_shape.h"

using nlohmann::json;

namespace {

// The list entries of the wallet file as last loaded or saved (guarded by ov_kelvo_state_lock).
// It belongs to one file and one held wallet: a wipe advances the generation and retires it.
struct Baseline {
    bool set = false;
    std::string path;
    uint32_t generation = 0;
    OvKelvoListBaseline lists;
};
Baseline baseline;

const OvKelvoListBaseline* baseline_for(const std::string& path)
{
    if (!baseline.set || baseline.path != path || baseline.generation != ov_kelvo_wallet_generation.load())
        return nullptr;
    return &baseline.lists;
}

// Writes the wallet text in the file's protected form.
bool write_wallet_text(const std::string& path, const std::string& text)
{
    if (!ov_kelvo_file_key_held) return ov_kelvo_rest1_save(path, text);
    std::vector<uint8_t> iv, tag, ct;
    if (!ov_kelvo_lock1_encrypt(text, iv, tag, ct)) return false;
    if (!ov_kelvo_atomic_write(path, ov_kelvo_lock1_envelope(iv, tag, ct))) return false;
    return ov_kelvo_write_seal(text);
}

} // namespace

std::string ov_kelvo_wallet_path()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (ov_kelvo_wallet_id.empty()) return ov_kelvo_legacy_wallet_path();
    return ov_kelvo_wallet_file_for_id(ov_kelvo_wallet_id);
}

bool ov_kelvo_wallet_read(const std::string& path, json& value)
{
    std::string text;
    json parsed;
    OvWipeStrings wipe_text{{&text}};
    OvJsonWipe wipe_parsed{&parsed};
    if (path.empty() || !ov_kelvo_read_file(path, text)) return false;
    if (!ov_json_parse_whole(text, parsed) || !parsed.is_object()) return false;
    std::string kind;
    if (!ov_kelvo_envelope_kind(parsed, kind)) return false;
    if (kind == OV_KELVO_REST1 && !ov_kelvo_rest1_open(parsed)) return false;
    if (kind == OV_KELVO_LOCK1 && !ov_kelvo_lock1_open(parsed)) return false;
    ov_json_wipe(value);
    value = std::move(parsed);
    return true;
}

bool ov_kelvo_wallet_locked()
{
    const std::string path = ov_kelvo_wallet_path();
    if (path.empty()) return false;
    if (ov_kelvo_file_exists(path + ".seal")) return true;
    std::string text;
    json parsed;
    OvWipeStrings wipe_text{{&text}};
    OvJsonWipe wipe_parsed{&parsed};
    if (!ov_kelvo_read_file(path, text) || !ov_json_parse_whole(text, parsed)) return false;
    return ov_kelvo_has_envelope(parsed, OV_KELVO_LOCK1);
}

bool ov_kelvo_write_seal(const std::string& text)
{
    if (!ov_kelvo_file_key_held) return false;
    std::vector<uint8_t> iv, tag, ct;
    if (!ov_kelvo_lock1_encrypt(text, iv, tag, ct)) return false;
    return ov_kelvo_write_file(ov_kelvo_wallet_path() + ".seal", ov_kelvo_lock1_envelope(iv, tag, ct));
}

void ov_kelvo_wallet_baseline_set(const std::string& path, const json& wallet)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    baseline.set = true;
    baseline.path = path;
    baseline.generation = ov_kelvo_wallet_generation.load();
    baseline.lists = ov_kelvo_list_baseline_of(wallet);
}

bool ov_kelvo_wallet_save()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (ov_kelvo_wallet_id.empty()) return false;
    const std::string path = ov_kelvo_wallet_path();
    if (path.empty()) return false;
    ov_platform_create_dirs(ov_kelvo_parent_dir(path));

    json held = ov_kelvo_wallet_held_json();
    json file;
    std::string text;
    OvJsonWipe wipe_held{&held};
    OvJsonWipe wipe_file{&file};
    OvWipeStrings wipe_text{{&text}};

    // Kelvo may have written the file since the load; the re-read and the write happen under
    // the same registry section so that a family app that takes it cannot interleave.
    OvKelvoRegistrySection section;
    if (!section.may_write()) return false;
    if (!ov_kelvo_file_exists(path)) {
        file = held;
    } else if (!ov_kelvo_wallet_read(path, file) || !ov_kelvo_wallet_merge(file, held, baseline_for(path))) {
        return false;  // never write over a file that did not open or holds another wallet
    }
    text = ov_json_dump_secret(file, 2);
    if (text.empty() || !write_wallet_text(path, text)) return false;
    ov_kelvo_wallet_baseline_set(path, file);
    return true;
}

bool ov_kelvo_wallet_persist(bool was_plain, const std::string& path, const std::string& text)
{
    if (!was_plain) return true;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (ov_kelvo_file_key_held) {
        ov_kelvo_wallet_save();
        return true;
    }
    OvKelvoRegistrySection section;
    if (!section.may_write()) return true;
    std::string now;
    OvWipeStrings wipe{{&now}};
    // Only the exact bytes the load read are sealed; a file Kelvo rewrote meanwhile is its own.
    if (ov_kelvo_read_file(path, now) && now == text && !ov_kelvo_rest1_save(path, text))
        ov_kelvo_emit_status(
            "error: the wallet file could not be protected; it stays unprotected until the next load.");
    return true;
}
