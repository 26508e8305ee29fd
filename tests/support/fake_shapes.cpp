/*
 * Builds deterministic test data in the JSON shapes of WhatsOnChain, the 1Sat API and the home
 * server, plus a small raw transaction with its id. Ids come from hashing a seed made from a test
 * number, so a given n yields the same txid on every run, and ov_fake_raw_tx spends
 * ov_fake_txid(n). The builders share no state and can be called in any order.
 */
#include "support/fake_shapes.h"

#include "chain/hash.h"
#include "chain/hex.h"

#include <algorithm>
#include <cstdio>

using nlohmann::json;

// The quota and bsvalias paths end in "/" so the caller can append an identity key or handle.
const char* const ov_fake_home_qx_submit = "/qx/submit";
const char* const ov_fake_home_paymail_claim = "/api/paymail/claim";
const char* const ov_fake_home_paymail_quota = "/api/paymail/quota/";
const char* const ov_fake_home_bsvalias_id = "/api/bsvalias/id/";

namespace {

// Writes the low byte first and drops bytes beyond the count; value 1 with bytes 4 gives 01 00 00
// 00.
void put_le(OvBytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string bsv_text(int64_t satoshis)
{
    char buf[40];
    // Eight decimals of satoshis / 1e8, so 150000000 gives "1.50000000".
    std::snprintf(buf, sizeof(buf), "%.8f", static_cast<double>(satoshis) / 1e8);
    return buf;
}

} // namespace

std::string ov_fake_txid(int n)
{
    // The SHA-256 of the seed is 32 bytes, hence 64 hex digits, and differs for each n.
    std::string seed = "fake-txid-" + std::to_string(n);
    OvHash256 h = ov_sha256(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    return ov_kelvo_hex_encode(h.data(), h.size());
}

std::string ov_fake_reversed(const std::string& txid)
{
    std::string out;
    // Takes two hex digits at a time from the end, so "a1b2c3" becomes "c3b2a1"; with an odd
    // length the leading digit is dropped, and "" stays "".
    for (size_t i = txid.size(); i >= 2; i -= 2) out += txid.substr(i - 2, 2);
    return out;
}

OvFakeRawTx ov_fake_raw_tx(int n)
{
    OvBytes tx;
    put_le(tx, 1, 4);  // version
    tx.push_back(1);   // one input
    // The spent outpoint is the decoded ov_fake_txid(n) in that byte order, followed by output
    // index 0.
    OvBytes prev = ov_kelvo_hex_decode(ov_fake_txid(n));
    tx.insert(tx.end(), prev.begin(), prev.end());
    put_le(tx, 0, 4);
    tx.push_back(0);  // empty unlocking script
    put_le(tx, 0xffffffff, 4);
    tx.push_back(1);  // one P2PKH output
    put_le(tx, 1000 + static_cast<uint64_t>(n), 8);
    OvBytes script = {0x76, 0xa9, 0x14};
    // The 3 prefix bytes grow to 23, each new byte the low byte of n; the two closing bytes make
    // 25, which fits the one-byte length written next.
    script.resize(23, static_cast<uint8_t>(n));
    script.push_back(0x88);
    script.push_back(0xac);
    tx.push_back(static_cast<uint8_t>(script.size()));
    tx.insert(tx.end(), script.begin(), script.end());
    put_le(tx, 0, 4);  // lock time
    // Double SHA-256 of the serialised bytes, reversed into display order before hex encoding.
    OvHash256 id = ov_sha256d(tx);
    std::reverse(id.begin(), id.end());
    return {ov_kelvo_hex_encode(tx), ov_kelvo_hex_encode(id.data(), id.size())};
}

json ov_fake_woc_utxo(const std::string& txid, int vout, int64_t satoshis, int height)
{
    return {{"height", height}, {"tx_hash", txid}, {"tx_pos", vout}, {"value", satoshis}};
}

json ov_fake_woc_unspent_page(const std::string& address, const json& items, const std::string& next_token)
{
    json page = {{"address", address}, {"error", ""}, {"result", items}, {"script", ""}};
    // The last page leaves nextPageToken out entirely.
    if (!next_token.empty()) page["nextPageToken"] = next_token;
    return page;
}

json ov_fake_woc_history(const std::string& address, const std::vector<std::string>& txids)
{
    json result = json::array();
    for (const std::string& t : txids) result.push_back({{"height", 0}, {"tx_hash", t}});
    return {{"address", address}, {"error", ""}, {"result", result}};
}

json ov_fake_woc_tx(const std::string& txid, const std::vector<std::pair<std::string, int>>& inputs,
                    const std::vector<int64_t>& output_satoshis)
{
    json vin = json::array();
    for (const auto& in : inputs)
        vin.push_back({{"txid", in.first}, {"vout", in.second}, {"scriptSig", {{"asm", ""}, {"hex", ""}}},
                       {"sequence", 4294967295u}});
    json vout = json::array();
    // Each value is parsed back from the BSV text, so it appears as a JSON number.
    for (size_t i = 0; i < output_satoshis.size(); ++i)
        vout.push_back({{"n", i},
                        {"value", json::parse(bsv_text(output_satoshis[i]))},
                        {"scriptPubKey", {{"type", "pubkeyhash"}}}});
    // size stays 191 whatever the inputs and outputs.
    return {{"txid", txid}, {"hash", txid}, {"version", 1}, {"size", 191}, {"locktime", 0},
            {"vin", vin}, {"vout", vout}};
}

json ov_fake_onesat_txo(const std::string& txid, int vout, const std::string& origin, const std::string& owner)
{
    json txo = {{"txid", txid},
                {"vout", vout},
                {"outpoint", txid + "_" + std::to_string(vout)},
                {"satoshis", 1},
                {"height", "820000"},
                {"idx", "17"},
                {"owner", owner},
                {"spend", ""}};
    // With origin "" the txo has no origin key at all.
    if (!origin.empty())
        txo["origin"] = {{"outpoint", origin},
                         {"num", "12345678"},
                         {"data", {{"insc", {{"file", {{"type", "image/png"}, {"size", 68}}}}}}}};
    return txo;
}

json ov_fake_onesat_bsv20(const std::string& txid, int vout, const std::string& tick, const std::string& amt,
                          const std::string& spend)
{
    return {{"txid", txid},   {"vout", vout},     {"outpoint", txid + "_" + std::to_string(vout)},
            {"tick", tick},   {"amt", amt},       {"height", "820001"},
            {"idx", "3"},     {"spend", spend},   {"status", 1}};
}

json ov_fake_qx_answer(bool ok, const std::string& txid)
{
    return {{"ok", ok}, {"txid", txid}};
}
