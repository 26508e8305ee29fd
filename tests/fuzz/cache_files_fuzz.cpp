// The per-wallet files the program keeps for itself, read back as a crash or another hand
// may have left them: the spent-outpoint file (loaded, queried, unmarked, saved and loaded
// again to the same set) and the art-tag file (looked up, its sealed tags opened, a tag stored
// over it).
#include "base/held.h"
#include "base/text.h"
#include "chain/art_tag.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "chain/utxo.h"
#include "fuzz_support.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const char* const kOutpoint = "7d6a03b3aab9d57991caa4dd222a4c20f1ae5f8e4cb273f838a0e3927372af33_1";

// The keys in the form this program writes them ("txid:vout", lower-case txid) as coins;
// anything else in the file names no coin and is left out.
std::vector<OvKelvoUtxo> coins_of(const std::unordered_set<std::string>& keys)
{
    std::vector<OvKelvoUtxo> coins;
    for (const std::string& key : keys) {
        const size_t colon = key.find(':');
        if (colon == std::string::npos || colon + 1 == key.size() || key.size() - colon > 10) continue;
        const std::string digits = key.substr(colon + 1);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const OvKelvoUtxo coin{key.substr(0, colon), static_cast<int32_t>(std::stol(digits)), 1, -1};
        if (ov_kelvo_outpoint_key(coin.txid, coin.vout) == key) coins.push_back(coin);
    }
    return coins;
}

void spent_file(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    zt_fuzz_write(spent_snapshot_path(), text);
    ov_kelvo_spent_set.clear();
    ov_kelvo_load_spent_outpoints();
    const std::unordered_set<std::string> loaded = ov_kelvo_spent_set;
    bool all_utf8 = true;
    for (const std::string& key : loaded) {
        ZT_FUZZ_CHECK(!key.empty());
        all_utf8 = all_utf8 && ov_utf8_valid(key);
    }
    const std::vector<OvKelvoUtxo> coins = coins_of(loaded);
    for (const OvKelvoUtxo& coin : coins) ZT_FUZZ_CHECK(ov_kelvo_outpoint_spent(coin.txid, coin.vout));
    // What the file held comes back from a save and a load (texts that are not UTF-8 are
    // written with replacement characters, so only UTF-8 sets are compared).
    ov_kelvo_save_spent_outpoints();
    ov_kelvo_spent_set.clear();
    ov_kelvo_load_spent_outpoints();
    if (all_utf8) ZT_FUZZ_CHECK(ov_kelvo_spent_set == loaded);
    ov_kelvo_unmark_spent(coins, true);
    ov_kelvo_spent_set.clear();
    ov_kelvo_spent_stamps.clear();
}

void art_tags_file(const std::string& text)
{
    zt_fuzz_write(art_tags_path(), text);
    std::vector<std::string> names = {kOutpoint, "7D6A03B3AAB9D57991CAA4DD222A4C20F1AE5F8E4CB273F838A0E3927372AF33"};
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_object())
        for (auto it = doc.begin(); it != doc.end() && names.size() < 16; ++it) names.push_back(it.key());
    for (const std::string& name : names) {
        const std::string key = art_tag_key(name);
        ZT_FUZZ_CHECK(key.empty() || key.size() > 65);
        ov_kelvo_decrypt_art_tag(ov_kelvo_get_art_tag(name));
    }
    ov_kelvo_set_art_tag(kOutpoint, "f1eb90da5fa8092ca6e510b21eb06e92979c2646be14025e439584aceef691d9ce63d6");
    ZT_FUZZ_CHECK(ov_kelvo_decrypt_art_tag(ov_kelvo_get_art_tag(kOutpoint)) == "Artwork");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = "wfuzz";  // the spent file is kept per wallet, never for none
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = zt_fuzz_text(data, size);
    spent_file(text);
    art_tags_file(text);
    return 0;
}
