/*
 * Tests the raw transaction helpers: the little-endian and varint writers, the varint reader,
 * pushdata prefixes, serialisation in exact and size-estimate modes, parsing with its count and
 * truncation limits, reading a single output, and wiping private keys. raw_with_counts builds
 * transactions byte by byte, so the parser can be fed counts and cuts the serialiser would not
 * produce. A round trip checks that serialising, parsing and serialising again gives the same
 * bytes.
 */
#include "chain/hex.h"
#include "chain/tx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

OvBytes hex(const std::string& h) { return ov_kelvo_hex_decode(h); }
std::string hex(const OvBytes& b) { return ov_kelvo_hex_encode(b); }

const std::string kTxidA = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kTxidB = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

// A 25-byte script whose 20 middle bytes are fill, framed by fixed leading and trailing bytes;
// different fills give distinct scripts.
OvBytes p2pkh(uint8_t fill)
{
    OvBytes s(25, fill);
    s[0] = 0x76;
    s[1] = 0xa9;
    s[2] = 0x14;
    s[23] = 0x88;
    s[24] = 0xac;
    return s;
}

// Sets only the fields the serialiser writes, plus satoshis, which ParseRoundTrip shows is not
// carried on the wire.
TxInput input(const std::string& txid, int32_t vout, OvBytes unlocking = {})
{
    TxInput in;
    in.txid = txid;
    in.vout = vout;
    in.satoshis = 5000;
    in.unlocking_script = std::move(unlocking);
    return in;
}

// A raw transaction with the given counts, built by hand (each input 41 bytes, each output 10).
OvBytes raw_with_counts(uint64_t inputs, uint64_t outputs)
{
    OvBytes raw;
    ov_kelvo_put_u32le(raw, 1);
    ov_kelvo_put_varint(raw, inputs);
    // The txid bytes and the vout are both i, so input i parses back with vout i; output i carries
    // value i.
    for (uint64_t i = 0; i < inputs; ++i) {
        // The cast keeps only the low byte of i, so txids repeat from 256 on; the 500-input cases
        // show the parser accepts that.
        raw.insert(raw.end(), 32, static_cast<uint8_t>(i));
        ov_kelvo_put_u32le(raw, static_cast<uint32_t>(i));
        raw.push_back(0);
        ov_kelvo_put_u32le(raw, 0xffffffff);
    }
    ov_kelvo_put_varint(raw, outputs);
    for (uint64_t i = 0; i < outputs; ++i) {
        ov_kelvo_put_u64le(raw, i);
        raw.push_back(1);
        raw.push_back(0x51);
    }
    // Lock time 0; tests cut these last four bytes to show that the parser accepts their absence.
    ov_kelvo_put_u32le(raw, 0);
    return raw;
}

} // namespace

TEST(Tx, LittleEndianWriters)
{
    OvBytes out;
    ov_kelvo_put_u32le(out, 0x01020304);
    ov_kelvo_put_u64le(out, 0x0102030405060708ULL);
    // Each value is written lowest byte first.
    EXPECT_EQ(hex(out), "04030201" "0807060504030201");
}

TEST(Tx, VarintSizesAndBytes)
{
    struct Case { uint64_t v; std::string bytes; };
    // Below 253 a value is one byte; up to 65535 it is fd plus two bytes, up to 2^32-1 fe plus
    // four, and beyond that ff plus eight. Example: 253 becomes fd fd 00.
    const std::vector<Case> cases = {
        {0, "00"}, {252, "fc"}, {253, "fdfd00"}, {65535, "fdffff"}, {65536, "fe00000100"},
        {4294967295ULL, "feffffffff"}, {4294967296ULL, "ff0000000001000000"},
        {UINT64_MAX, "ffffffffffffffffff"},
    };
    for (const Case& c : cases) {
        // A leading 0xaa byte checks that the writer appends and that the reader starts at pos
        // rather than at 0.
        OvBytes out = {0xaa};
        ov_kelvo_put_varint(out, c.v);
        EXPECT_EQ(hex(out), "aa" + c.bytes) << c.v;
        size_t pos = 1;
        uint64_t back = 0;
        ASSERT_TRUE(ov_kelvo_read_varint(out, pos, back)) << c.v;
        EXPECT_EQ(back, c.v);
        EXPECT_EQ(pos, out.size());
        // Every shorter cut fails.
        for (size_t cut = 1; cut < out.size(); ++cut) {
            OvBytes part(out.begin(), out.begin() + cut);
            size_t p = 1;
            EXPECT_FALSE(ov_kelvo_read_varint(part, p, back)) << c.v << " cut " << cut;
        }
    }
    OvBytes one = {5};
    size_t pos = 1;
    uint64_t v = 0;
    // Reading at the end of the buffer or past it fails instead of reading out of range.
    EXPECT_FALSE(ov_kelvo_read_varint(one, pos, v));
    pos = 7;
    EXPECT_FALSE(ov_kelvo_read_varint(one, pos, v));
}

TEST(Tx, PushdataPrefixes)
{
    struct Case { size_t len; std::string prefix; };
    // Lengths up to 75 are the length byte itself; 76..255 use 4c plus one byte, up to 65535 4d
    // plus two little-endian bytes, and beyond that 4e plus four.
    const std::vector<Case> cases = {
        {0, "00"}, {1, "01"}, {75, "4b"}, {76, "4c4c"}, {255, "4cff"}, {256, "4d0001"}, {65535, "4dffff"},
        {65536, "4e00000100"},
    };
    for (const Case& c : cases) {
        OvBytes data(c.len, 0x07);
        OvBytes out;
        ov_kelvo_put_pushdata(out, data);
        size_t plen = c.prefix.size() / 2;
        ASSERT_EQ(out.size(), plen + c.len) << c.len;
        EXPECT_EQ(hex(OvBytes(out.begin(), out.begin() + plen)), c.prefix) << c.len;
        EXPECT_EQ(OvBytes(out.begin() + plen, out.end()), data);
    }
    // A one-byte value is still a data push, never OP_1..OP_16.
    OvBytes out;
    ov_kelvo_put_pushdata(out, OvBytes{1});
    EXPECT_EQ(hex(out), "0101");
}

TEST(Tx, SerialisedLayout)
{
    // Version 1, one input (txid, vout 0x0a0b0c0d little-endian, 2-byte script, all-ones
    // sequence), one output (8-byte value, 2-byte script), and lock time 0.
    std::vector<TxInput> ins = {input(kTxidA, 0x0a0b0c0d, {0xde, 0xad})};
    std::vector<TxOutput> outs = {{0x0102030405LL, {0x51, 0x52}}};
    std::string expected = "01000000" "01"
                           // txid in wire order: the display hex reversed byte by byte
                           "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"
                           "0d0c0b0a" "02dead" "ffffffff"
                           "01" "0504030201000000" "025152"
                           "00000000";
    EXPECT_EQ(hex(ov_kelvo_serialize_tx(ins, outs, false)), expected);
    // Upper-case txid digits serialise the same.
    ins[0].txid = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
    EXPECT_EQ(hex(ov_kelvo_serialize_tx(ins, outs, false)), expected);
}

TEST(Tx, EstimateModeSize)
{
    for (size_t script_len : {0u, 1u, 25u, 100u, 252u}) {
        for (const OvBytes& unlocking : {OvBytes{}, OvBytes(107, 1), OvBytes(300, 2)}) {
            std::vector<TxInput> ins = {input(kTxidA, 1, unlocking)};
            std::vector<TxOutput> outs = {{1000, OvBytes(script_len, 0x6a)}};
            OvBytes est = ov_kelvo_serialize_tx(ins, outs, true);
            // 167 = 4 version + 1 input count + 32 txid + 4 vout + 1 + 107 script + 4 sequence + 1
            // output count + 8 value + 1 script length + 4 lock time; scripts up to 252 bytes keep
            // that length to one byte.
            EXPECT_EQ(est.size(), 167 + script_len) << script_len;
            // The estimated script is 0x6b and 107 zero bytes whatever the input holds.
            EXPECT_EQ(est[41], 0x6b);
            EXPECT_EQ(OvBytes(est.begin() + 42, est.begin() + 149), OvBytes(107, 0));
        }
    }
    std::vector<TxInput> ins = {input(kTxidA, 1)};
    std::vector<TxOutput> outs = {{1000, p2pkh(3)}};
    // With a 25-byte script: 167 + 25 = 192.
    EXPECT_EQ(ov_kelvo_serialize_tx(ins, outs, true).size(), 192u);
}

TEST(Tx, SerialiserRefusesBadTxids)
{
    // Too short, too long, empty, non-hex and a leading space; the bad txid sits second, so any
    // partly built bytes must also be discarded.
    for (const std::string& txid : {kTxidA.substr(1), kTxidA + "00", std::string(), "zz" + kTxidA.substr(2),
                                    " " + kTxidA.substr(1)}) {
        std::vector<TxInput> ins = {input(kTxidB, 0), input(txid, 0)};
        std::vector<TxOutput> outs = {{1, p2pkh(1)}};
        EXPECT_TRUE(ov_kelvo_serialize_tx(ins, outs, false).empty()) << txid;
        EXPECT_TRUE(ov_kelvo_serialize_tx(ins, outs, true).empty()) << txid;
    }
}

TEST(Tx, ParseRoundTrip)
{
    std::vector<TxInput> ins = {input(kTxidA, 0, {0x01, 0x02}), input(kTxidB, -1, OvBytes(300, 9)),
                                input(kTxidA, 7)};
    // The 300-byte and 70000-byte scripts need multi-byte varints, vout -1 must come back as -1,
    // and the values include 0 and INT64_MAX.
    std::vector<TxOutput> outs = {{0, {0x00, 0x6a, 0x01, 0x41}}, {INT64_MAX, p2pkh(4)}, {1, OvBytes(70000, 0x51)}};
    OvBytes raw = ov_kelvo_serialize_tx(ins, outs, false);
    // The output vectors start non-empty, so the size checks show that parsing replaces their
    // contents rather than appending.
    std::vector<TxInput> pins = {input(kTxidB, 3)};
    std::vector<TxOutput> pouts = {{5, {1}}};
    ASSERT_TRUE(ov_kelvo_parse_tx(raw, pins, pouts));
    ASSERT_EQ(pins.size(), ins.size());
    ASSERT_EQ(pouts.size(), outs.size());
    for (size_t i = 0; i < ins.size(); ++i) {
        EXPECT_EQ(pins[i].txid, ins[i].txid);
        EXPECT_EQ(pins[i].vout, ins[i].vout);
        EXPECT_EQ(pins[i].unlocking_script, ins[i].unlocking_script);
        // Parsed inputs carry only what the wire holds; satoshis, height, locking script, private
        // key and key hash keep their defaults.
        EXPECT_EQ(pins[i].satoshis, 0);
        EXPECT_EQ(pins[i].height, -1);
        EXPECT_TRUE(pins[i].locking_script.empty());
        EXPECT_TRUE(pins[i].priv_hex.empty());
        EXPECT_EQ(pins[i].key_hash, OvHash160{});
    }
    for (size_t i = 0; i < outs.size(); ++i) {
        EXPECT_EQ(pouts[i].satoshis, outs[i].satoshis);
        EXPECT_EQ(pouts[i].locking_script, outs[i].locking_script);
    }
    // Serialising the parsed records gives the same bytes back.
    EXPECT_EQ(ov_kelvo_serialize_tx(pins, pouts, false), raw);
}

TEST(Tx, ParseCountsAndTruncation)
{
    std::vector<TxInput> ins;
    std::vector<TxOutput> outs;
    struct Case { const char* what; OvBytes raw; bool ok; };
    OvBytes good = raw_with_counts(2, 2);
    // Input and output counts must each be 1..500, and the lock time may be missing, but a cut
    // inside any input or output fails. The last case declares one input with the largest possible
    // script length varint, which must fail rather than read past the end.
    const std::vector<Case> cases = {
        {"2 in, 2 out", good, true},
        {"500 in, 500 out", raw_with_counts(500, 500), true},
        {"0 inputs", raw_with_counts(0, 1), false},
        {"501 inputs", raw_with_counts(501, 1), false},
        {"0 outputs", raw_with_counts(1, 0), false},
        {"501 outputs", raw_with_counts(1, 501), false},
        {"no lock time", OvBytes(good.begin(), good.end() - 4), true},
        {"cut inside last script", OvBytes(good.begin(), good.end() - 5), false},
        {"cut inside last value", OvBytes(good.begin(), good.end() - 8), false},
        {"cut inside an input", OvBytes(good.begin(), good.begin() + 30), false},
        {"9 bytes", OvBytes(good.begin(), good.begin() + 9), false},
        {"empty", OvBytes(), false},
        {"huge script length", hex("01000000" "01" + std::string(72, '0') + "ffffffffffffffffff"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_parse_tx(c.raw, ins, outs), c.ok) << c.what;
    // The output vectors hold the last successful parse, so this one checks the 500th input's vout
    // and the third output's value.
    ASSERT_TRUE(ov_kelvo_parse_tx(raw_with_counts(500, 3), ins, outs));
    EXPECT_EQ(ins.size(), 500u);
    EXPECT_EQ(ins[499].vout, 499);
    EXPECT_EQ(outs[2].satoshis, 2);
}

TEST(Tx, SingleOutput)
{
    std::vector<TxInput> ins = {input(kTxidA, 0, OvBytes(200, 1)), input(kTxidB, 1)};
    std::vector<TxOutput> outs = {{700, p2pkh(1)}, {0, OvBytes()}, {-1, {0x6a}}};
    OvBytes raw = ov_kelvo_serialize_tx(ins, outs, false);

    // Outputs are numbered from 0, and an output with an empty script is refused. Every failure
    // resets value to 0 and script to empty, overwriting the 99 and {1, 2} set before each call.
    struct Case { int32_t n; bool ok; int64_t value; OvBytes script; };
    const std::vector<Case> cases = {
        {0, true, 700, p2pkh(1)}, {1, false, 0, {}}, {2, true, -1, {0x6a}}, {3, false, 0, {}}, {-1, false, 0, {}},
    };
    for (const Case& c : cases) {
        int64_t value = 99;
        OvBytes script = {1, 2};
        EXPECT_EQ(ov_kelvo_tx_output(raw, c.n, value, script), c.ok) << c.n;
        EXPECT_EQ(value, c.value) << c.n;
        EXPECT_EQ(script, c.script) << c.n;
    }
    // Truncated data and more than 500 inputs (no limit here, unlike the parser).
    int64_t value = 0;
    OvBytes script;
    // Cutting 6 bytes removes the lock time plus output 2's script and its length byte, so the
    // read fails; cutting only the lock time still reads output 2.
    EXPECT_FALSE(ov_kelvo_tx_output(OvBytes(raw.begin(), raw.end() - 6), 2, value, script));
    EXPECT_TRUE(ov_kelvo_tx_output(OvBytes(raw.begin(), raw.end() - 4), 2, value, script));
    // 600 inputs are accepted here, where the parser stops at 500; output 1 of raw_with_counts has
    // value 1.
    EXPECT_TRUE(ov_kelvo_tx_output(raw_with_counts(600, 2), 1, value, script));
    EXPECT_EQ(value, 1);
    // With zero inputs, the output count follows at once; index 2 lies past the two outputs.
    EXPECT_FALSE(ov_kelvo_tx_output(raw_with_counts(0, 2), 2, value, script));
    EXPECT_TRUE(ov_kelvo_tx_output(raw_with_counts(0, 2), 1, value, script));
}

TEST(Tx, WipeKeys)
{
    std::vector<TxInput> ins = {input(kTxidA, 0), input(kTxidB, 1)};
    ins[0].priv_hex = std::string(64, 'a');
    ins[1].priv_hex = std::string(64, 'b');
    // Clears priv_hex on every input and leaves other fields, such as txid, as they were.
    ov_kelvo_tx_inputs_wipe_keys(ins);
    EXPECT_TRUE(ins[0].priv_hex.empty());
    EXPECT_TRUE(ins[1].priv_hex.empty());
    EXPECT_EQ(ins[1].txid, kTxidB);
}
