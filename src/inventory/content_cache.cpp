/*
 * Keeps inscription content, type, display name and a no-inscription marker as small files in the
 * cache folder, with one stem per origin and ".bin", ".typ", ".nam" and ".none" beside it. Every
 * write goes through ov_kelvo_replace_with, and every read opens through open_settled, which waits
 * out the brief moment a replace leaves a file unopenable. Writers first read what is stored and
 * skip a write that would change nothing. Seeding reads other wallet files, opens them with
 * ov_kelvo_rest1_open and copies their owned names into the cache for origins that have none,
 * wiping each file's text and parsed object on every return.
 */
#include "inventory/content_cache.h"

#include "base/data_dir.h"
#include "base/held.h"
#include "base/secure.h"
#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "inventory/file_replace.h"
#include "inventory/test_seams.h"
#include "platform/platform.h"
#include "wallet/connect_files.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_envelope.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// Test hook that SeedFileWipe calls after each wipe; it is loaded and stored atomically, so a test
// may set it while seeding runs on another thread.
std::atomic<OvKelvoSeedWipeHook> g_wipe_hook{nullptr};

std::string cache_path(const std::string& stem, const char* ext)
{
    // Every caller passes a stem built by ov_kelvo_cache_stem, so no origin text reaches the path
    // without being parsed.
    return ov_kelvo_cache_dir() + "/" + stem + ext;
}

// Windows refuses to open a file for the moment another writer's rename replaces it; the file
// is there before and after, so a reader that finds it present tries again.
bool open_settled(std::ifstream& in, const std::string& path)
{
    // At most 50 tries with a 1 ms pause between them, so a reader waits about 50 ms before giving
    // up on a file that stays unopenable.
    for (int attempt = 0; attempt < 50; ++attempt) {
        in.open(path, std::ios::binary);
        if (in) return true;
        // Clears the failbit so the next open on the same stream can succeed.
        in.clear();
        // A missing file is a plain miss and is answered at once, without waiting.
        if (!ov_kelvo_file_exists(path)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The first line of the file, at most max bytes of it; false when it does not open.
bool read_first_line(const std::string& path, size_t max, std::string& line)
{
    line.clear();
    std::ifstream in;
    if (!open_settled(in, path)) return false;
    // Reads at most max bytes, so a huge file or one with no line break costs no more than max.
    std::string head(max, '\0');
    in.read(&head[0], static_cast<std::streamsize>(max));
    // Shrinks the buffer to what was read, so a file shorter than max leaves no trailing zero
    // bytes.
    head.resize(static_cast<size_t>(in.gcount()));
    // With no line break, find returns npos and substr keeps the whole head; for example
    // "image/png\r\n" gives "image/png", and an empty file gives "" with true.
    const size_t end = head.find_first_of("\r\n");
    line = head.substr(0, end);
    return true;
}

// Wipes what one wallet file left in memory on every return, and tells the test hook.
struct SeedFileWipe {
    std::string text;
    nlohmann::json doc;
    // Runs on every exit from seed_from_file, including the early returns, so a failed read, parse
    // or open still wipes what was loaded.
    ~SeedFileWipe()
    {
        ov_wipe(text);
        ov_json_wipe(doc);
        // The hook receives the text and document after they are wiped, so a test can check that
        // nothing readable remains.
        if (OvKelvoSeedWipeHook hook = g_wipe_hook.load()) hook(text, doc);
    }
};

void seed_from_file(const std::string& path)
{
    SeedFileWipe held;
    if (!ov_kelvo_read_file(path, held.text)) return;
    if (!ov_json_parse_whole(held.text, held.doc)) return;
    // The text is wiped as soon as the parsed document holds its content; the destructor wipes it
    // again.
    ov_wipe(held.text);
    // When ov_kelvo_rest1_open refuses the document, nothing is seeded from it.
    if (!ov_kelvo_rest1_open(held.doc)) return;
    ov_kelvo_seed_names_from_wallet(held.doc);
}

bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Regular files directly in the folder whose names pass the test, sorted by path.
std::vector<std::string> files_in(const std::string& folder, const std::function<bool(const std::string&)>& wanted)
{
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw for a missing or unreadable folder; iteration just stops,
    // and the list stays short or empty.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        try {
            if (!it->is_regular_file(ec)) continue;
            const std::string name = it->path().filename().string();
            if (wanted(name)) out.push_back(folder + "/" + name);
        } catch (...) {
            continue;  // a name the narrow code page cannot carry
        }
    }
    // Sorting gives the same seeding order on every run, whatever order the file system lists.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

void ov_kelvo_seed_set_wipe_hook_for_test(OvKelvoSeedWipeHook hook) { g_wipe_hook.store(hook); }

bool ov_kelvo_cache_stem(const std::string& origin, std::string& stem)
{
    stem.clear();
    std::string txid;
    int32_t vout = 0;
    // A failed parse leaves stem empty and returns false, so no caller builds a path from it.
    if (!ov_kelvo_parse_outpoint(origin, txid, vout)) return false;
    stem = ov_kelvo_outpoint_text(txid, vout);
    return true;
}

std::string ov_kelvo_cache_dir() { return ov_base_dir() + "/ord_cache"; }

void ov_kelvo_cache_put_content(const std::string& origin, const std::string& content_type, const OvBytes& content)
{
    std::string stem;
    // Empty content, oversized content or an origin that is not an outpoint returns before any
    // folder is created.
    if (content.empty() || content.size() > OV_KELVO_CONTENT_MAX || !ov_kelvo_cache_stem(origin, stem)) return;
    ov_platform_create_dirs(ov_kelvo_cache_dir());
    // An inscription's type never changes: leaving an equal file alone spares its readers the
    // moment in which a replace makes it unreadable on Windows.
    std::string stored;
    const std::string type_path = cache_path(stem, ".typ");
    // An empty type never replaces a stored one; a stored type that differs, or cannot be read, is
    // rewritten.
    if (!content_type.empty() && (!read_first_line(type_path, OV_KELVO_TYPE_MAX, stored) || stored != content_type))
        ov_kelvo_replace_with(type_path, content_type);
    // The content is rewritten on every call, after the type step.
    ov_kelvo_replace_with(cache_path(stem, ".bin"), std::string(content.begin(), content.end()));
}

void ov_kelvo_cache_put_name(const std::string& origin, const std::string& name)
{
    std::string stem;
    const std::string clean = ov_kelvo_clean_name(name);
    if (clean.empty() || !ov_kelvo_cache_stem(origin, stem)) return;
    // Every lots run names its rows again: an equal name stays as it is, unwritten.
    std::string stored;
    const std::string path = cache_path(stem, ".nam");
    // The equality check comes before the folder is created, so an unchanged name costs one read
    // and no write.
    if (read_first_line(path, OV_KELVO_NAME_MAX, stored) && stored == clean) return;
    ov_platform_create_dirs(ov_kelvo_cache_dir());
    ov_kelvo_replace_with(path, clean);
}

std::string ov_kelvo_cache_get_name(const std::string& origin)
{
    std::string stem, line;
    if (!ov_kelvo_cache_stem(origin, stem)) return "";
    // A missing name file gives "", and the stored line is cleaned again on the way out.
    if (!read_first_line(cache_path(stem, ".nam"), OV_KELVO_NAME_MAX, line)) return "";
    return ov_kelvo_clean_name(line);
}

bool ov_kelvo_cache_get_content(const std::string& origin, std::string& content_type, OvBytes& content)
{
    content_type.clear();
    content.clear();
    std::string stem;
    if (!ov_kelvo_cache_stem(origin, stem)) return false;
    std::ifstream in;
    if (!open_settled(in, cache_path(stem, ".bin"))) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // An empty file, or one above OV_KELVO_CONTENT_MAX, is a miss; a failed tellg returns -1,
    // which the size check also rejects.
    if (size < 1 || static_cast<uint64_t>(size) > OV_KELVO_CONTENT_MAX) return false;
    in.seekg(0, std::ios::beg);
    content.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(content.data()), size);
    // A short read clears content, so a false answer never carries partial bytes.
    if (in.gcount() != size) {
        content.clear();
        return false;
    }
    // The result of the type read is ignored: without a ".typ" file, content_type stays "" and the
    // answer is still true.
    read_first_line(cache_path(stem, ".typ"), OV_KELVO_TYPE_MAX, content_type);
    return true;
}

void ov_kelvo_cache_put_no_inscription(const std::string& origin)
{
    std::string stem;
    if (!ov_kelvo_cache_stem(origin, stem)) return;
    const std::string path = cache_path(stem, ".none");
    // Only the marker's existence is ever checked, so an existing marker is left as it is.
    if (ov_kelvo_file_exists(path)) return;
    ov_platform_create_dirs(ov_kelvo_cache_dir());
    ov_kelvo_replace_with(path, "none");
}

bool ov_kelvo_cache_no_inscription(const std::string& origin)
{
    std::string stem;
    return ov_kelvo_cache_stem(origin, stem) && ov_kelvo_file_exists(cache_path(stem, ".none"));
}

void ov_kelvo_seed_names_from_wallet(const nlohmann::json& wallet)
{
    if (!wallet.is_object()) return;
    auto owned = wallet.find("ord_owned");
    if (owned == wallet.end() || !owned->is_array()) return;
    for (const nlohmann::json& entry : *owned) {
        if (!entry.is_object()) continue;
        auto origin = entry.find("origin");
        auto name = entry.find("name");
        if (origin == entry.end() || name == entry.end() || !origin->is_string() || !name->is_string()) continue;
        const std::string& o = origin->get_ref<const std::string&>();
        const std::string clean = ov_kelvo_clean_name(name->get_ref<const std::string&>());
        // An origin that already has a cached name is skipped, so seeding never overwrites a name.
        if (o.empty() || clean.empty() || !ov_kelvo_cache_get_name(o).empty()) continue;
        ov_kelvo_cache_put_name(o, clean);
    }
}

void ov_kelvo_seed_names_from_local_wallets()
{
    for (const OvKelvoWalletEntry& entry : ov_kelvo_list_wallets()) {
        // The wallet whose id equals ov_kelvo_wallet_id is skipped; only the other registered
        // wallets are read.
        if (entry.id.empty() || entry.id == ov_kelvo_wallet_id) continue;
        const std::string path = ov_kelvo_wallet_file_for_id(entry.id);
        if (!path.empty()) seed_from_file(path);
    }
    const std::string base = ov_base_dir();
    // Wallet files lying directly in the data folder are found by their name prefix.
    for (const std::string& path :
         files_in(base, [](const std::string& name) { return starts_with(name, "orvanet_kelvo.detached"); }))
        seed_from_file(path);
    const std::string parked = ov_kelvo_parked_dir();
    // Every ".json" file in the parked folder is read as a wallet; a missing folder yields
    // nothing.
    for (const std::string& path : files_in(parked, [](const std::string& name) { return ends_with(name, ".json"); }))
        seed_from_file(path);
}
