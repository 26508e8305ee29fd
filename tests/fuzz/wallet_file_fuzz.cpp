// The bound wallet's file as Kelvo (or anyone with access to the data folder) may leave it:
// the envelopes ("OV-REST1", "OV-LOCK1" and their fields), the read, the locked test, the
// load into the held wallet (mnemonic, keys, receive counters, owned ordinals, contacts), the
// meta reload and the save that lays the held wallet over the file. The wallet file key is
// held only around a direct open of an "OV-LOCK1" envelope, since the program never holds it.
#include "base/held.h"
#include "base/secure.h"
#include "fuzz_support.h"
#include "wallet/json_io.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_meta.h"
#include "wallet/wallet_shape.h"
#include "wallet/wallet_wipe.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

const char* const kWalletId = "wfuzz";

void open_envelopes(const json& value)
{
    std::string kind;
    ov_kelvo_envelope_kind(value, kind);
    int64_t iterations = 0;
    std::vector<uint8_t> salt, iv, tag, ct;
    ov_kelvo_lock1_fields(value, iterations, salt, iv, tag, ct);
    std::string plain;
    ov_kelvo_rest1_unprotect(value, plain);
    ov_wipe(plain);
    json rest = value;
    ov_kelvo_rest1_open(rest);
    json lock = value;
    ov_kelvo_file_key_held = true;
    ov_kelvo_lock1_open(lock);
    ov_kelvo_file_key_held = false;
    ov_kelvo_list_baseline_of(value);
}

void load_and_save()
{
    if (!ov_kelvo_wallet_load()) {
        ZT_FUZZ_CHECK(ov_kelvo_main_priv.empty() && ov_kelvo_mnemonic.empty());
        return;
    }
    ZT_FUZZ_CHECK(!ov_kelvo_main_address.empty() && !ov_kelvo_main_priv.empty());
    for (uint32_t counter : ov_kelvo_recv) ZT_FUZZ_CHECK(counter <= OV_KELVO_RECV_MAX);
    ov_kelvo_load_wallet_meta();
    std::string address, paymail;
    bool hd = false;
    ov_kelvo_wallet_info(address, paymail, hd);
    ov_kelvo_wallet_save();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = kWalletId;
    ov_kelvo_file_key.fill(kZtFuzzFileKeyByte);
    ov_kelvo_file_key_held = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = zt_fuzz_text(data, size);
    const std::string path = ov_kelvo_wallet_file_for_id(kWalletId);
    zt_fuzz_write(path, text);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    json value;
    if (ov_json_parse_whole(text, value)) open_envelopes(value);
    ov_json_wipe(value);
    json read;
    ov_kelvo_wallet_read(path, read);
    ov_json_wipe(read);
    ov_kelvo_wallet_locked();
    load_and_save();
    ov_kelvo_wipe_held_wallet();
    return 0;
}
