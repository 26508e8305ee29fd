#include "wallet/p2p_notice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "base/held.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/keys.h"
#include "chain/message.h"
#include "chain/outpoint.h"
#include "net/http.h"
#include "wallet/identity.h"
#include "wallet/json_io.h"
#include "wallet/wallet_load.h"

using nlohmann::json;

std::mutex ov_kelvo_p2p_mutex;
std::unordered_map<std::string, OvKelvoP2pReceiver> ov_kelvo_p2p_receivers;

namespace {

constexpr int NOTICE_TIMEOUT_S = 12;

std::atomic<uint64_t> threads_started{0};

bool receivers_pending()
{
    std::lock_guard<std::mutex> guard(ov_kelvo_p2p_mutex);
    return !ov_kelvo_p2p_receivers.empty();
}

// Signs the txid with the identity key; false when the wallet does not load or cannot sign.
bool sign_txid(const std::string& txid, OvKelvoP2pJob& job)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!ov_kelvo_wallet_load() || ov_kelvo_mnemonic.empty()) return false;
    std::string priv, address;
    OvWipeStrings wipe{{&priv}};
    if (!ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, job.identity_pub, address) || priv.size() != 64) return false;
    return sign_message_compact(priv, txid, job.signature) && !job.identity_pub.empty();
}

// The P2PKH key hash an output pays, when its script is exactly that form.
bool p2pkh_hash(const TxOutput& out, std::array<uint8_t, 20>& hash)
{
    const OvBytes& s = out.locking_script;
    if (s.size() != 25 || s[0] != 0x76 || s[1] != 0xA9 || s[2] != 0x14 || s[23] != 0x88 || s[24] != 0xAC) return false;
    std::copy(s.begin() + 3, s.begin() + 23, hash.begin());
    return true;
}

// Takes the receivers that the outputs pay exactly out of the map, in output order, so each
// is notified at most once even when its post fails.
void take_matches(const std::vector<TxOutput>& outputs, OvKelvoP2pJob& job)
{
    std::lock_guard<std::mutex> guard(ov_kelvo_p2p_mutex);
    for (const TxOutput& out : outputs) {
        std::array<uint8_t, 20> hash{};
        if (!p2pkh_hash(out, hash)) continue;
        auto it = ov_kelvo_p2p_receivers.find(ov_kelvo_address_from_hash160(hash));
        if (it == ov_kelvo_p2p_receivers.end() || it->second.satoshis != out.satoshis) continue;
        job.receivers.push_back(std::move(it->second));
        ov_kelvo_p2p_receivers.erase(it);
    }
}

} // namespace

void ov_kelvo_notify_paymail_receivers(const std::string& raw_hex, const std::string& txid,
                                       const std::vector<TxOutput>& outputs)
{
    if (!ov_kelvo_is_hex64(txid) || raw_hex.empty()) return;
    // The usual case: nobody waits for a notice, so no key is derived.
    if (!receivers_pending()) return;
    OvKelvoP2pJob job;
    if (!sign_txid(txid, job)) return;
    take_matches(outputs, job);
    if (job.receivers.empty()) return;
    job.raw_hex = raw_hex;
    threads_started.fetch_add(1);
    std::thread([job = std::move(job)]() { ov_kelvo_post_p2p_notices(job); }).detach();
}

std::string ov_kelvo_p2p_notice_body(const OvKelvoP2pJob& job, const OvKelvoP2pReceiver& receiver)
{
    json metadata = json::object();
    metadata["pubkey"] = job.identity_pub;
    metadata["sender"] = receiver.sender;
    metadata["signature"] = job.signature;
    json body = json::object();
    body["hex"] = job.raw_hex;
    body["metadata"] = std::move(metadata);
    body["reference"] = receiver.reference;
    return ov_json_dump(body, -1);
}

void ov_kelvo_post_p2p_notices(const OvKelvoP2pJob& job)
{
    for (const OvKelvoP2pReceiver& receiver : job.receivers) {
        std::string response, error;
        ov_kelvo_http_post_json(receiver.endpoint, ov_kelvo_p2p_notice_body(job, receiver), response, error,
                                NOTICE_TIMEOUT_S, 1);
    }
}

uint64_t ov_kelvo_p2p_threads_started()
{
    return threads_started.load();
}
