/*
 * Writes and reads Bitcoin transactions in wire format: little-endian integers, compact-size
 * counts and script pushes, then whole transactions from TxInput and TxOutput lists. Writing puts
 * version 1, a final sequence on each input and locktime 0; with estimate on, each unlocking
 * script becomes 107 zero bytes so the size can be measured before signing. Reading goes through
 * read_input and read_output, which check every length with fits before touching bytes, and serve
 * both a full parse and a lookup of one output.
 */
#include "chain/tx.h"

#include "base/secure.h"
#include "chain/hex.h"

#include <algorithm>

namespace {

// A full parse refuses more than 500 inputs or outputs, which bounds the vectors it fills.
constexpr uint64_t kMaxParsedCount = 500;
// A P2PKH unlocking script with a 72-byte signature push (71-byte DER plus the sighash byte,
// the largest low-S form plus one) and a 33-byte key push.
constexpr size_t kEstimatedScriptLen = 107;

uint32_t read_u32le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t read_u64le(const uint8_t* p)
{
    return static_cast<uint64_t>(read_u32le(p)) | static_cast<uint64_t>(read_u32le(p + 4)) << 32;
}

bool fits(const OvBytes& data, size_t pos, uint64_t len)
{
    // Written as a subtraction so pos + len cannot overflow: with 10 bytes of data, pos 8 and len
    // 3 fails because 3 > 2.
    return pos <= data.size() && len <= data.size() - pos;
}

// The outpoint of one input as it stands on the wire; the reversed txid is the display form.
bool read_input(const OvBytes& raw, size_t& pos, TxInput* out)
{
    if (!fits(raw, pos, 36)) return false;
    OvBytes txid(raw.begin() + pos, raw.begin() + pos + 32);
    std::reverse(txid.begin(), txid.end());
    // The index is read unsigned and cast, so values above 2^31-1 come out negative.
    int32_t vout = static_cast<int32_t>(read_u32le(raw.data() + pos + 32));
    pos += 36;
    uint64_t script_len = 0;
    if (!ov_kelvo_read_varint(raw, pos, script_len)) return false;
    // Both the script and the four sequence bytes after it must be present before anything is
    // stored, so out is filled only for a complete input.
    if (!fits(raw, pos, script_len) || !fits(raw, pos + script_len, 4)) return false;
    if (out) {
        out->txid = ov_kelvo_hex_encode(txid);
        out->vout = vout;
        out->height = -1;
        out->unlocking_script.assign(raw.begin() + pos, raw.begin() + pos + script_len);
    }
    pos += script_len + 4;
    return true;
}

bool read_output(const OvBytes& raw, size_t& pos, TxOutput* out)
{
    if (!fits(raw, pos, 8)) return false;
    uint64_t value = read_u64le(raw.data() + pos);
    pos += 8;
    uint64_t script_len = 0;
    if (!ov_kelvo_read_varint(raw, pos, script_len)) return false;
    if (!fits(raw, pos, script_len)) return false;
    if (out) {
        out->satoshis = static_cast<int64_t>(value);
        out->locking_script.assign(raw.begin() + pos, raw.begin() + pos + script_len);
    }
    pos += script_len;
    return true;
}

} // namespace

void ov_kelvo_put_u32le(OvBytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ov_kelvo_put_u64le(OvBytes& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ov_kelvo_put_varint(OvBytes& out, uint64_t v)
{
    // Example: 300 (0x012c) is written fd 2c 01; 252 still takes one byte because fd, fe and ff
    // are the length markers.
    if (v <= 252) {
        out.push_back(static_cast<uint8_t>(v));
    } else if (v <= 0xffff) {
        out.push_back(0xfd);
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    } else if (v <= 0xffffffffULL) {
        out.push_back(0xfe);
        ov_kelvo_put_u32le(out, static_cast<uint32_t>(v));
    } else {
        out.push_back(0xff);
        ov_kelvo_put_u64le(out, v);
    }
}

void ov_kelvo_put_pushdata(OvBytes& out, const uint8_t* data, size_t len)
{
    // Up to 75 bytes the length itself is the opcode; 76 to 255 use 0x4c plus one byte, then 0x4d
    // with two and 0x4e with four. A 72-byte signature takes the single byte 0x48.
    if (len <= 75) {
        out.push_back(static_cast<uint8_t>(len));
    } else if (len <= 0xff) {
        out.push_back(0x4c);
        out.push_back(static_cast<uint8_t>(len));
    } else if (len <= 0xffff) {
        out.push_back(0x4d);
        out.push_back(static_cast<uint8_t>(len));
        out.push_back(static_cast<uint8_t>(len >> 8));
    } else {
        out.push_back(0x4e);
        ov_kelvo_put_u32le(out, static_cast<uint32_t>(len));
    }
    if (len) out.insert(out.end(), data, data + len);
}

OvBytes ov_kelvo_serialize_tx(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                              bool estimate)
{
    OvBytes out;
    ov_kelvo_put_u32le(out, 1);
    ov_kelvo_put_varint(out, inputs.size());
    for (const TxInput& in : inputs) {
        OvBytes txid = ov_kelvo_hex_decode(in.txid);
        // A txid that is not 32 bytes once decoded makes the whole result empty, which callers
        // must take as failure.
        if (txid.size() != 32) return {};
        out.insert(out.end(), txid.rbegin(), txid.rend());
        ov_kelvo_put_u32le(out, static_cast<uint32_t>(in.vout));
        if (estimate) {
            // 107 = 1 + 72 (signature push) + 1 + 33 (key push), so the estimate matches a signed
            // P2PKH input with the largest low-S signature.
            ov_kelvo_put_varint(out, kEstimatedScriptLen);
            out.insert(out.end(), kEstimatedScriptLen, 0);
        } else {
            ov_kelvo_put_varint(out, in.unlocking_script.size());
            out.insert(out.end(), in.unlocking_script.begin(), in.unlocking_script.end());
        }
        ov_kelvo_put_u32le(out, 0xffffffffU);
    }
    ov_kelvo_put_varint(out, outputs.size());
    for (const TxOutput& o : outputs) {
        ov_kelvo_put_u64le(out, static_cast<uint64_t>(o.satoshis));
        ov_kelvo_put_varint(out, o.locking_script.size());
        out.insert(out.end(), o.locking_script.begin(), o.locking_script.end());
    }
    ov_kelvo_put_u32le(out, 0);
    return out;
}

bool ov_kelvo_read_varint(const OvBytes& data, size_t& pos, uint64_t& value)
{
    if (pos >= data.size()) return false;
    uint8_t first = data[pos];
    // The first byte picks how many bytes follow; a value below 0xfd is the number itself.
    size_t extra = first == 0xff ? 8 : first == 0xfe ? 4 : first == 0xfd ? 2 : 0;
    // pos advances only on success, so a truncated varint leaves pos where it was.
    if (!fits(data, pos + 1, extra)) return false;
    const uint8_t* p = data.data() + pos + 1;
    if (extra == 0) value = first;
    else if (extra == 2) value = static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8;
    else if (extra == 4) value = read_u32le(p);
    else value = read_u64le(p);
    pos += 1 + extra;
    return true;
}

bool ov_kelvo_tx_output(const OvBytes& raw, int32_t n, int64_t& value, OvBytes& script)
{
    value = 0;
    script.clear();
    // Ten bytes is the smallest transaction: version, one count byte each for inputs and outputs,
    // and locktime.
    if (raw.size() <= 9 || n < 0) return false;
    size_t pos = 4;
    uint64_t count = 0;
    if (!ov_kelvo_read_varint(raw, pos, count)) return false;
    // Every input takes at least 41 bytes, so a huge count runs out of data quickly.
    for (uint64_t i = 0; i < count; ++i)
        if (!read_input(raw, pos, nullptr)) return false;
    if (!ov_kelvo_read_varint(raw, pos, count)) return false;
    // n is checked against the output count before any output is skipped, so an index past the end
    // costs no further reading.
    if (static_cast<uint64_t>(n) >= count) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!read_output(raw, pos, nullptr)) return false;
    TxOutput out;
    // An output with an empty locking script counts as not found, and value and script stay
    // cleared.
    if (!read_output(raw, pos, &out) || out.locking_script.empty()) return false;
    value = out.satoshis;
    script = std::move(out.locking_script);
    return true;
}

bool ov_kelvo_parse_tx(const OvBytes& raw, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs)
{
    inputs.clear();
    outputs.clear();
    if (raw.size() <= 9) return false;
    size_t pos = 4;
    uint64_t count = 0;
    // Zero inputs or outputs, or more than 500, fail the parse; on a failure the vectors keep
    // whatever was read before it.
    if (!ov_kelvo_read_varint(raw, pos, count) || count < 1 || count > kMaxParsedCount) return false;
    for (uint64_t i = 0; i < count; ++i) {
        TxInput in;
        if (!read_input(raw, pos, &in)) return false;
        inputs.push_back(std::move(in));
    }
    if (!ov_kelvo_read_varint(raw, pos, count) || count < 1 || count > kMaxParsedCount) return false;
    for (uint64_t i = 0; i < count; ++i) {
        TxOutput out;
        if (!read_output(raw, pos, &out)) return false;
        outputs.push_back(std::move(out));
    }
    return !inputs.empty() && !outputs.empty();
}

void ov_kelvo_tx_inputs_wipe_keys(std::vector<TxInput>& inputs)
{
    // Only priv_hex is passed to ov_wipe; ids and scripts stay as they are.
    for (TxInput& in : inputs) ov_wipe(in.priv_hex);
}

std::vector<std::pair<std::string, int32_t>> ov_kelvo_tx_input_outpoints(const std::vector<TxInput>& inputs)
{
    std::vector<std::pair<std::string, int32_t>> outpoints;
    outpoints.reserve(inputs.size());
    // The pairs keep each txid as written, the shape ov_kelvo_mark_spent_all takes.
    for (const TxInput& in : inputs) outpoints.emplace_back(in.txid, in.vout);
    return outpoints;
}
