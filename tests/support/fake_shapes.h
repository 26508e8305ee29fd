// Answers in the shapes of the real services, for scripting OvFakeService: WhatsOnChain
// (API base /v1/bsv/main; transaction outputs valued in BSV), the 1Sat ordinals API (under
// /api; outpoints as "txid_vout", several numbers as strings) and the home server's paths.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Paths of the home server (relative to its base).
extern const char* const ov_fake_home_qx_submit;      // POST
extern const char* const ov_fake_home_paymail_claim;  // POST
extern const char* const ov_fake_home_paymail_quota;  // GET, + identity key
extern const char* const ov_fake_home_bsvalias_id;    // GET, + handle@domain

// A deterministic 64-digit lower-case txid for test number n.
std::string ov_fake_txid(int n);
// The same txid with its bytes in the other order.
std::string ov_fake_reversed(const std::string& txid);

// A small serialised transaction and its id (double SHA-256, reversed): the pair that the
// raw-hex probes must see match.
struct OvFakeRawTx {
    std::string hex;
    std::string txid;
};
OvFakeRawTx ov_fake_raw_tx(int n);

// WhatsOnChain unspent item: {"height","tx_hash","tx_pos","value"} (value in satoshis).
nlohmann::json ov_fake_woc_utxo(const std::string& txid, int vout, int64_t satoshis, int height = 800000);
// One /unspent/all page: {"address","error","result","script"} and "nextPageToken" when given.
nlohmann::json ov_fake_woc_unspent_page(const std::string& address, const nlohmann::json& items,
                                        const std::string& next_token = "");
// /unconfirmed/history: {"address","error","result":[{"height":0,"tx_hash"}]}.
nlohmann::json ov_fake_woc_history(const std::string& address, const std::vector<std::string>& txids);
// /tx/{txid}: inputs as (txid, vout), outputs in satoshis (written in BSV as the service does).
nlohmann::json ov_fake_woc_tx(const std::string& txid, const std::vector<std::pair<std::string, int>>& inputs,
                              const std::vector<int64_t>& output_satoshis);

// 1Sat txo: outpoint "txid_vout", satoshis 1, "height"/"idx" as strings, an origin object
// (outpoint and inscription data) when origin is not "".
nlohmann::json ov_fake_onesat_txo(const std::string& txid, int vout, const std::string& origin,
                                  const std::string& owner = "");
// 1Sat BSV-20 unspent item: "amt" as a string, "spend" "" for unspent.
nlohmann::json ov_fake_onesat_bsv20(const std::string& txid, int vout, const std::string& tick,
                                    const std::string& amt, const std::string& spend = "");

// The home server's QX submit answer: {"ok":bool,"txid"}.
nlohmann::json ov_fake_qx_answer(bool ok, const std::string& txid);
