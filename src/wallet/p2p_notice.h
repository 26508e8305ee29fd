// Paymail P2P transaction notices: after a broadcast, each output that pays a pending paymail
// receiver the exact amount it expects is posted to that receiver's endpoint, signed with the
// wallet's identity key. Nothing in this program registers a receiver, so the map stays empty
// and the notify step ends before it derives a key.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "chain/tx.h"

// One pending receiver.
struct OvKelvoP2pReceiver {
    std::string endpoint;   // full URL that receives the notice
    std::string reference;  // handed back to the receiver
    std::string sender;     // the notice's "sender"
    int64_t satoshis = 0;   // exact amount the output must carry
};

// Guards ov_kelvo_p2p_receivers; plain mutex, taken after ov_kelvo_state_lock, never with
// another small mutex.
extern std::mutex ov_kelvo_p2p_mutex;
// Pending receivers by P2PKH address; an entry leaves when its notice is scheduled.
// Guarded by ov_kelvo_p2p_mutex.
extern std::unordered_map<std::string, OvKelvoP2pReceiver> ov_kelvo_p2p_receivers;

// What one notice thread posts: the matched receivers in output order and the signed parts
// shared by all of them.
struct OvKelvoP2pJob {
    std::vector<OvKelvoP2pReceiver> receivers;
    std::string raw_hex;
    std::string identity_pub;
    std::string signature;  // compact signed-message signature of the txid, base64
};

// After a successful broadcast: with a 64-hex-digit txid, a raw transaction and at least one
// receiver pending, signs the txid with the identity key (m/44'/236'/100'/0/0), takes the
// receivers that an output pays exactly, and posts their notices on one detached thread.
// Reports nothing. Takes ov_kelvo_state_lock (the caller may hold it) and ov_kelvo_p2p_mutex.
void ov_kelvo_notify_paymail_receivers(const std::string& raw_hex, const std::string& txid,
                                       const std::vector<TxOutput>& outputs);
// The notice body for one receiver: compact JSON {"hex", "metadata": {"pubkey", "sender",
// "signature"}, "reference"}. No lock.
std::string ov_kelvo_p2p_notice_body(const OvKelvoP2pJob& job, const OvKelvoP2pReceiver& receiver);
// Posts each receiver's notice in order (12 s, one attempt); answers and errors are ignored.
// The body of the notice thread; holds no lock.
void ov_kelvo_post_p2p_notices(const OvKelvoP2pJob& job);
// How many notice threads this process has started.
uint64_t ov_kelvo_p2p_threads_started();
