/*
 * Checks the signature-hash code against a JSON fixture of one transaction: the three shared
 * hashes, each input's preimage and digest, and signatures made by ov_kelvo_sign_input and its
 * precomputed-hashes variant. load_tx rebuilds TxInput and TxOutput records from the fixture.
 * expect_signed splits a produced unlocking script into its signature and key pushes and verifies
 * the DER signature against the fixture digest. Further tests show that the digest ignores other
 * inputs' unlocking scripts and the signing order, and that bad keys, key hashes and txids are
 * refused without touching the input.
 */
#include "chain/ec.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"
#include "chain/sighash.h"

#include "support/der.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

OvBytes hex(const std::string& h) { return ov_kelvo_hex_decode(h); }
std::string hex(const uint8_t* p, size_t n) { return ov_kelvo_hex_encode(p, n); }

// Reads the whole file into a string before parsing, so an empty or malformed fixture makes
// nlohmann::json::parse throw and fails the test.
nlohmann::json load_fixture(const std::string& name)
{
    std::ifstream in(ov_test_data_path(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

// Copies into a zero-filled hash; std::copy does no bounds check, so the decoded bytes must not
// outnumber the hash's size.
OvHash160 key_hash_of(const std::string& h)
{
    OvHash160 out{};
    OvBytes b = hex(h);
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}

// The fixture transaction (three inputs, four outputs; python-built preimages) and its keys.
struct Fixture {
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    nlohmann::json json;
};

Fixture load_tx()
{
    Fixture f;
    // Only the "tx" object is kept; the per-input preimage and digest expectations stay inside it
    // for the tests to read by index.
    f.json = load_fixture("sighash_vectors.json")["tx"];
    for (const auto& j : f.json["inputs"]) {
        TxInput in;
        in.txid = j["txid"];
        // vout is read as a 64-bit JSON integer and narrowed to the int32_t field.
        in.vout = static_cast<int32_t>(j["vout"].get<int64_t>());
        in.satoshis = j["satoshis"];
        in.locking_script = hex(j["locking_script"].get<std::string>());
        in.priv_hex = j["priv"];
        in.pub_hex = j["pub"];
        in.key_hash = key_hash_of(j["key_hash"]);
        f.inputs.push_back(in);
    }
    for (const auto& j : f.json["outputs"])
        f.outputs.push_back({j["satoshis"], hex(j["locking_script"].get<std::string>())});
    return f;
}

// Builds a 25-byte script from 3 leading bytes, 20 zero bytes and 2 trailing bytes, then writes
// the key hash over the zeros starting at offset 3.
OvBytes p2pkh(const OvHash160& h)
{
    OvBytes s = hex("76a914" + std::string(40, '0') + "88ac");
    std::copy(h.begin(), h.end(), s.begin() + 3);
    return s;
}

// The two pushes of a P2PKH unlocking script; false when the script is not exactly that.
bool split_pushes(const OvBytes& script, OvBytes& sig, OvBytes& pub)
{
    // Each push must be a direct push of 0..75 bytes whose first byte is its length; the size
    // check also guarantees that a second length byte exists. Example: a 72-byte signature and a
    // 33-byte key give 1 + 72 + 1 + 33 = 107 bytes.
    if (script.empty() || script[0] > 75 || script.size() < 1u + script[0] + 1) return false;
    sig.assign(script.begin() + 1, script.begin() + 1 + script[0]);
    size_t at = 1 + script[0];
    // The second push must end the script exactly, so any trailing byte makes the split fail.
    if (script[at] > 75 || script.size() != at + 1 + script[at]) return false;
    pub.assign(script.begin() + at + 1, script.end());
    return true;
}

// True when the input's unlocking script holds a valid SIGHASH_ALL|FORKID signature of digest.
void expect_signed(const TxInput& in, const std::string& digest_hex)
{
    // An ASSERT failure here returns from this helper only, and the calling test carries on with
    // its next statement.
    OvBytes sig, pub;
    ASSERT_TRUE(split_pushes(in.unlocking_script, sig, pub));
    EXPECT_EQ(pub.size(), 33u);
    EXPECT_EQ(ov_kelvo_hex_encode(pub), in.pub_hex);
    // Nine bytes is the shortest DER sequence of two one-byte integers (8) plus the trailing
    // hash-type byte; 72 is the upper bound checked below.
    ASSERT_GE(sig.size(), 9u);
    EXPECT_EQ(sig.back(), 0x41);
    EXPECT_LE(sig.size(), 72u);
    // Strips the trailing hash-type byte so that only the DER body goes to ov_test_der_to_rs.
    OvBytes der(sig.begin(), sig.end() - 1);
    OvBytes digest = hex(digest_hex);
    EXPECT_TRUE(ov_ecdsa_verify_digest(digest.data(), ov_test_der_to_rs(der), pub));
}

} // namespace

TEST(Sighash, PreimagesMatchIndependentFixture)
{
    Fixture f = load_tx();
    OvSighashHashes h;
    // The three shared hashes are computed once from all inputs and outputs and reused for every
    // input's preimage and digest.
    ASSERT_TRUE(ov_kelvo_sighash_hashes(f.inputs, f.outputs, h));
    EXPECT_EQ(hex(h.prevouts.data(), 32), f.json["hash_prevouts"]);
    EXPECT_EQ(hex(h.sequences.data(), 32), f.json["hash_sequence"]);
    EXPECT_EQ(hex(h.outputs.data(), 32), f.json["hash_outputs"]);
    for (size_t i = 0; i < f.inputs.size(); ++i) {
        const TxInput& in = f.inputs[i];
        // An input with no locking script is hashed over a P2PKH script rebuilt from its key hash;
        // otherwise its own locking script is the script code.
        OvBytes code = in.locking_script.empty() ? p2pkh(in.key_hash) : in.locking_script;
        OvBytes pre = ov_kelvo_sighash_preimage(h, in, code);
        EXPECT_EQ(ov_kelvo_hex_encode(pre), f.json["inputs"][i]["preimage"]) << i;
        OvHash256 d = ov_kelvo_sighash_digest(h, in, code);
        EXPECT_EQ(hex(d.data(), 32), f.json["inputs"][i]["digest"]) << i;
    }
}

TEST(Sighash, SignedInputsCarryValidSignatures)
{
    Fixture f = load_tx();
    for (size_t i = 0; i < f.inputs.size(); ++i) {
        TxInput& in = f.inputs[i];
        // Signing writes the unlocking script into in, which is an element of f.inputs, so the
        // same vector is passed as the transaction being signed.
        ASSERT_TRUE(ov_kelvo_sign_input(in, f.inputs, f.outputs, in.key_hash, in.priv_hex, in.pub_hex)) << i;
        expect_signed(in, f.json["inputs"][i]["digest"]);
    }
}

TEST(Sighash, DigestIgnoresOtherUnlockingScriptsAndOrder)
{
    // Sign forwards, then backwards on a fresh copy: every signature verifies against the
    // fixture digest either way, so no input's digest saw another's unlocking script.
    for (bool backwards : {false, true}) {
        Fixture f = load_tx();
        // Input 1 gets non-empty unlocking bytes before any signing, so in both orders some inputs
        // are signed while another input already holds script bytes.
        f.inputs[1].unlocking_script = {0x51, 0x52, 0x53};
        std::vector<size_t> order = {0, 1, 2};
        if (backwards) std::reverse(order.begin(), order.end());
        for (size_t i : order) {
            TxInput& in = f.inputs[i];
            ASSERT_TRUE(ov_kelvo_sign_input(in, f.inputs, f.outputs, in.key_hash, in.priv_hex, in.pub_hex));
        }
        for (size_t i = 0; i < 3; ++i) expect_signed(f.inputs[i], f.json["inputs"][i]["digest"]);
    }
}

TEST(Sighash, HashedVariantSignsTheSameDigest)
{
    Fixture f = load_tx();
    OvSighashHashes h;
    ASSERT_TRUE(ov_kelvo_sighash_hashes(f.inputs, f.outputs, h));
    for (size_t i = 0; i < f.inputs.size(); ++i) {
        TxInput& in = f.inputs[i];
        // Takes the precomputed hashes instead of the whole input and output lists, and must still
        // produce a signature over the same fixture digest.
        ASSERT_TRUE(ov_kelvo_sign_input_hashed(in, h, in.key_hash, in.priv_hex, in.pub_hex));
        expect_signed(in, f.json["inputs"][i]["digest"]);
    }
}

TEST(Sighash, RefusesMismatchedOrBadKeys)
{
    Fixture base = load_tx();
    const TxInput& a = base.inputs[0];  // empty locking script: the key hash is signed over
    const TxInput& b = base.inputs[1];  // inscription locking script
    std::string pub65;
    {
        // Decodes the 33-byte key and re-encodes it with the compressed flag false, giving the
        // long form the signer must refuse.
        OvPoint p = ov_ec_point_decode(hex(a.pub_hex).data(), 33);
        pub65 = ov_kelvo_hex_encode(ov_ec_point_encode(p.get(), false));
    }
    OvHash160 wrong_hash = a.key_hash;
    // Flipping the low bit of the first byte gives a hash that no longer matches the key.
    wrong_hash[0] ^= 1;
    std::string upper_pub = a.pub_hex;
    // The upper-case copy is expected to succeed, so hex case in the public key is not
    // significant.
    std::transform(upper_pub.begin(), upper_pub.end(), upper_pub.begin(), ::toupper);

    struct Case { const char* what; size_t index; OvHash160 hash; std::string priv; std::string pub; bool ok; };
    // The key-hash case on input 1 succeeds because an input with a locking script is signed over
    // that script, not over the key hash.
    const std::vector<Case> cases = {
        {"matching", 0, a.key_hash, a.priv_hex, a.pub_hex, true},
        {"upper-case public key", 0, a.key_hash, a.priv_hex, upper_pub, true},
        {"public key of another key", 0, a.key_hash, a.priv_hex, b.pub_hex, false},
        {"uncompressed public key", 0, a.key_hash, a.priv_hex, pub65, false},
        {"empty public key", 0, a.key_hash, a.priv_hex, "", false},
        {"key hash not of the key", 0, wrong_hash, a.priv_hex, a.pub_hex, false},
        {"key hash unused with a locking script", 1, wrong_hash, b.priv_hex, b.pub_hex, true},
        {"private key of 63 digits", 0, a.key_hash, a.priv_hex.substr(1), a.pub_hex, false},
        {"private key k = 0", 0, a.key_hash, std::string(64, '0'), a.pub_hex, false},
        {"private key k = n", 0, a.key_hash, "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",
         a.pub_hex, false},
    };
    for (const Case& c : cases) {
        Fixture f = load_tx();
        TxInput& in = f.inputs[c.index];
        // A marker byte tells a refused signing apart from one that wrote anything: on failure the
        // script must still be exactly 0xab.
        in.unlocking_script = {0xab};
        bool ok = ov_kelvo_sign_input(in, f.inputs, f.outputs, c.hash, c.priv, c.pub);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) {
            expect_signed(in, f.json["inputs"][c.index]["digest"]);
        } else {
            EXPECT_EQ(in.unlocking_script, OvBytes{0xab}) << c.what << ": input changed";
        }
    }
}

TEST(Sighash, RefusesBadTxids)
{
    Fixture f = load_tx();
    std::vector<TxInput> other = f.inputs;
    // Dropping two digits from another input's txid makes signing input 0 fail, since the shared
    // hashes cover every input's outpoint; the unlocking script stays empty.
    other[2].txid = other[2].txid.substr(2);
    TxInput& in = other[0];
    EXPECT_FALSE(ov_kelvo_sign_input(in, other, f.outputs, in.key_hash, in.priv_hex, in.pub_hex));
    EXPECT_TRUE(in.unlocking_script.empty());
    other = f.inputs;
    // A non-hex txid on the input being signed makes the hashed variant fail, and the preimage
    // builder returns empty bytes for it.
    other[0].txid = "zz" + other[0].txid.substr(2);
    OvSighashHashes h;
    ASSERT_TRUE(ov_kelvo_sighash_hashes(f.inputs, f.outputs, h));
    EXPECT_FALSE(ov_kelvo_sign_input_hashed(other[0], h, other[0].key_hash, other[0].priv_hex, other[0].pub_hex));
    EXPECT_TRUE(ov_kelvo_sighash_preimage(h, other[0], p2pkh(other[0].key_hash)).empty());
}
