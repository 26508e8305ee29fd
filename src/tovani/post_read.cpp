/*
 * Reads post transactions in explorer JSON. The data push of an OP_RETURN output is parsed as the
 * payload, and each output yields its address and satoshis for the listing fee test. Script bytes
 * are walked with a position that each push helper advances past what it read. Real amounts all go
 * through one rounding helper. Only the own-reserve test reads the wallet's reserve ledger.
 */
#include "tovani/post_read.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/hex.h"
#include "coins/reserve_ledger.h"
#include "wallet/record_text.h"
#include "wallet/wallet_load.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const int64_t sats_per_bsv = 100000000;

// Bytes read little-endian from data[pos], n of them; false when they run past the end.
bool read_le(const std::vector<uint8_t>& data, size_t& pos, size_t n, uint64_t& value)
{
    // The test is a subtraction, so pos + n cannot overflow while pos stays at or below the size.
    if (data.size() - pos < n) return false;
    value = 0;
    for (size_t i = 0; i < n; ++i) value |= static_cast<uint64_t>(data[pos + i]) << (8 * i);
    pos += n;
    return true;
}

// The length a push opcode announces, reading its length bytes; false for any other opcode.
bool push_length(const std::vector<uint8_t>& data, size_t& pos, uint64_t& length)
{
    // The caller must leave at least one byte at pos. Opcodes 0x01 to 0x4b are their own length.
    // 0x4c, 0x4d and 0x4e are followed by a 1-, 2- or 4-byte little-endian length, so 4d 2c 01
    // announces 300 bytes.
    uint8_t op = data[pos++];
    if (op >= 0x01 && op <= 0x4b) {
        length = op;
        return true;
    }
    if (op == 0x4c) return read_le(data, pos, 1, length);
    if (op == 0x4d) return read_le(data, pos, 2, length);
    if (op == 0x4e) return read_le(data, pos, 4, length);
    return false;
}

// A real number of satoshis, rounded half up; 0 when it is not finite or out of range.
int64_t round_sats(double v)
{
    // Adding 0.5 and truncating rounds non-negative values half up: 2.5 gives 3 and 2.4 gives 2.
    // Values beyond ±2^63 are refused because the cast would not be defined for them.
    double r = v + 0.5;
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) return 0;
    return static_cast<int64_t>(r);
}

int64_t bsv_text_to_sats(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    // strtod reads only the leading number, so "0.5 BSV" gives 50,000,000 sats. Text that does not
    // start with a number gives 0.
    if (end == start) return 0;
    return round_sats(v * static_cast<double>(sats_per_bsv));
}

} // namespace

bool tovani_opreturn_first_push(const std::string& script_hex, std::string& push)
{
    push.clear();
    // Fewer than four hex digits cannot hold OP_RETURN plus a push opcode, and an odd count is not
    // whole bytes.
    if (script_hex.size() < 4 || script_hex.size() % 2 != 0) return false;
    std::vector<uint8_t> data = ov_kelvo_hex_decode(script_hex);
    if (data.empty()) return false;
    size_t pos = 0;
    // An OP_FALSE before OP_RETURN is skipped, so both "6a…" and "006a…" are read. The bounds test
    // that follows leaves push_length an opcode byte to read.
    if (data[pos] == 0x00) ++pos;
    if (pos >= data.size() || data[pos] != 0x6a || pos + 1 >= data.size()) return false;
    ++pos;
    uint64_t length = 0;
    // A zero-length push fails, and so does one announcing more bytes than remain, such as 006a05
    // followed by only three bytes.
    if (!push_length(data, pos, length) || length == 0 || data.size() - pos < length) return false;
    push.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                data.begin() + static_cast<std::ptrdiff_t>(pos + length));
    return true;
}

bool tovani_find_post_payload(const nlohmann::json& tx, nlohmann::json& payload)
{
    payload = nlohmann::json();
    if (!tx.is_object() || !tx.contains("vout") || !tx["vout"].is_array()) return false;
    for (const auto& out : tx["vout"]) {
        if (!out.is_object() || !out.contains("scriptPubKey") || !out["scriptPubKey"].is_object()) continue;
        const auto& spk = out["scriptPubKey"];
        if (!spk.contains("hex") || !spk["hex"].is_string()) continue;
        std::string push;
        if (!tovani_opreturn_first_push(spk["hex"].get<std::string>(), push)) continue;
        // Parsing without exceptions turns non-JSON text into a discarded value, which the object
        // test rejects. A stray data output is therefore skipped rather than ending the search.
        nlohmann::json doc = nlohmann::json::parse(push, nullptr, false);
        if (!doc.is_object()) continue;
        auto protocol = doc.find("protocol");
        if (protocol == doc.end() || !protocol->is_string() || *protocol != "OV-Tovani") continue;
        payload = std::move(doc);
        return true;
    }
    return false;
}

int64_t tovani_post_ts(const nlohmann::json& payload)
{
    return json_int_field(payload, "ts");
}

std::string tovani_vout_address(const nlohmann::json& output)
{
    if (!output.is_object() || !output.contains("scriptPubKey")) return {};
    const auto& spk = output["scriptPubKey"];
    if (!spk.is_object()) return {};
    auto list = spk.find("addresses");
    if (list != spk.end() && list->is_array() && !list->empty() && (*list)[0].is_string())
        return (*list)[0].get<std::string>();
    auto one = spk.find("address");
    if (one != spk.end() && one->is_string()) return one->get<std::string>();
    return {};
}

int64_t tovani_vout_sats(const nlohmann::json& output)
{
    if (!output.is_object()) return 0;
    auto sat = output.find("valueSat");
    if (sat != output.end()) {
        // An integer or text "valueSat" is taken as satoshis, and a real one is rounded. Otherwise
        // "value" in BSV is scaled, so 0.0001 becomes 10,000.
        if (sat->is_number_integer() || sat->is_string()) return json_int_field(output, "valueSat");
        if (sat->is_number_float()) return round_sats(sat->get<double>());
    }
    auto value = output.find("value");
    if (value == output.end()) return 0;
    if (value->is_number()) return round_sats(value->get<double>() * static_cast<double>(sats_per_bsv));
    if (value->is_string()) return bsv_text_to_sats(value->get<std::string>());
    return 0;
}

bool tovani_listing_fee_paid(const nlohmann::json& tx)
{
    if (!tx.is_object() || !tx.contains("vout") || !tx["vout"].is_array()) return false;
    auto settings = ov_settings();
    bool fee = false, oracle = false;
    for (const auto& out : tx["vout"]) {
        std::string address = tovani_vout_address(out);
        int64_t sats = tovani_vout_sats(out);
        // The fee and oracle outputs may be anywhere in vout, and one settings snapshot serves the
        // whole scan.
        if (address == settings->house_address && sats >= 1000000) fee = true;
        if (address == settings->book_oracle_address && sats >= 1) oracle = true;
    }
    return fee && oracle;
}

uint64_t tovani_vout_count(const nlohmann::json& tx)
{
    if (!tx.is_object() || !tx.contains("vout") || !tx["vout"].is_array()) return 0;
    return tx["vout"].size();
}

bool tovani_is_own_reserve(const std::string& txid)
{
    if (txid.empty() || !ov_kelvo_is_connected()) return false;
    std::vector<TovaniReserve> reserves;
    ov_kelvo_load_tovani_reserves(reserves);
    // Both sides are lower-cased, so a listing recorded in either case matches. The ledger is read
    // again on every call.
    const std::string wanted = lower_string(txid);
    for (const auto& r : reserves)
        if (lower_string(r.listing) == wanted) return true;
    return false;
}
