// Builds and signs a transaction with ov_kelvo_sign_input and prints it as JSON for
// bsv_sdk_spend.mjs: {"tx": raw hex, "inputs": [{"satoshis", "locking_script"}...]}.
// Inputs: a plain P2PKH coin (locking script left empty, so the signer builds it from the key
// hash), a 1Sat inscription with its envelope before the P2PKH part, and one with the
// envelope after it. "--tamper" changes an output after signing, which must fail validation.
#include "chain/ec.h"
#include "chain/hex.h"
#include "chain/sighash.h"
#include "chain/tx.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds, signs and prints a three-input transaction together with the data a separate verifier
// needs to check it. Keys and input txids come from sha256 of fixed labels, so every run builds
// the same keys and coins. p2pkh and envelope build the locking scripts the inputs spend. main
// signs each input, optionally changes an output afterwards, serializes the transaction, and
// prints its hex with each input's value and locking script after wiping the keys held in the
// inputs. Exit code 2 marks any failure before printing.
struct Key {
    std::string priv_hex;
    std::string pub_hex;
    OvHash160 hash{};
};

Key fixed_key(const std::string& label)
{
    Key k;
    // The label's sha256 is used directly as the private key.
    OvHash256 priv = ov_sha256(reinterpret_cast<const uint8_t*>(label.data()), label.size());
    uint8_t pub[33];
    // On failure the key comes back with empty hex fields, which main checks before building
    // anything.
    if (!ov_ec_pub_from_priv(priv.data(), pub)) return k;
    k.priv_hex = ov_kelvo_hex_encode(priv.data(), priv.size());
    k.pub_hex = ov_kelvo_hex_encode(pub, sizeof pub);
    k.hash = ov_hash160(pub, sizeof pub);
    return k;
}

OvBytes p2pkh(const OvHash160& h)
{
    // A pay-to-public-key-hash script: a fixed prefix, the 20-byte hash, then a fixed suffix.
    OvBytes s = {0x76, 0xa9, 0x14};
    s.insert(s.end(), h.begin(), h.end());
    s.insert(s.end(), {0x88, 0xac});
    return s;
}

OvBytes text_bytes(const std::string& s) { return OvBytes(s.begin(), s.end()); }

// OP_FALSE OP_IF "ord" OP_1 <content type> OP_0 <data> OP_ENDIF
OvBytes envelope(const std::string& content_type, const OvBytes& data)
{
    OvBytes s = {0x00, 0x63};
    ov_kelvo_put_pushdata(s, text_bytes("ord"));
    s.push_back(0x51);
    ov_kelvo_put_pushdata(s, text_bytes(content_type));
    s.push_back(0x00);
    ov_kelvo_put_pushdata(s, data);
    s.push_back(0x68);
    return s;
}

OvBytes concat(OvBytes a, const OvBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TxInput coin(const std::string& label, int32_t vout, int64_t sats, const Key& key, OvBytes locking)
{
    TxInput in;
    OvHash256 txid = ov_sha256(reinterpret_cast<const uint8_t*>(label.data()), label.size());
    in.txid = ov_kelvo_hex_encode(txid.data(), txid.size());
    in.vout = vout;
    in.satoshis = sats;
    in.locking_script = std::move(locking);
    in.priv_hex = key.priv_hex;
    in.pub_hex = key.pub_hex;
    in.key_hash = key.hash;
    return in;
}

} // namespace

int main(int argc, char** argv)
{
    bool tamper = argc > 1 && std::strcmp(argv[1], "--tamper") == 0;
    Key funds = fixed_key("zt crosscheck funds key");
    Key ords = fixed_key("zt crosscheck ordinals key");
    Key payee = fixed_key("zt crosscheck payee key");
    if (funds.priv_hex.empty() || ords.priv_hex.empty() || payee.priv_hex.empty()) return 2;

    OvBytes picture(300);
    // Each byte is its index times 7 wrapped to a byte; for example, index 40 gives 280 mod 256 =
    // 24.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
    std::vector<TxInput> inputs = {
        coin("funding 1", 3, 150000, funds, {}),
        coin("inscription 1", 0, 1, ords, concat(envelope("text/plain;charset=utf-8", text_bytes("Hello, 1Sat")),
                                                  p2pkh(ords.hash))),
        coin("inscription 2", 1, 1, ords, concat(p2pkh(ords.hash), envelope("image/png", picture))),
    };
    OvBytes data = {0x00, 0x6a};
    ov_kelvo_put_pushdata(data, text_bytes("{\"kind\":\"crosscheck\"}"));
    // The inputs sum to 150002 and the outputs to 149502, leaving a 500-sat fee.
    std::vector<TxOutput> outputs = {
        {1, p2pkh(payee.hash)}, {1, p2pkh(payee.hash)}, {0, data}, {149500, p2pkh(funds.hash)},
    };

    OvSighashHashes hashes;
    if (!ov_kelvo_sighash_hashes(inputs, outputs, hashes)) return 2;
    for (size_t i = 0; i < inputs.size(); ++i) {
        TxInput& in = inputs[i];
        // The first input is signed by ov_kelvo_sign_input from the full input and output lists.
        // The others are signed from the hashes computed once above, so both signing routes appear
        // in the same transaction.
        bool ok = i == 0 ? ov_kelvo_sign_input(in, inputs, outputs, in.key_hash, in.priv_hex, in.pub_hex)
                         : ov_kelvo_sign_input_hashed(in, hashes, in.key_hash, in.priv_hex, in.pub_hex);
        if (!ok) {
            std::fprintf(stderr, "signing input %zu failed\n", i);
            return 2;
        }
    }
    // Lowering the change output from 149500 to 149499 after signing leaves every signature
    // committed to the old outputs.
    if (tamper) outputs[3].satoshis -= 1;
    OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    if (raw.empty()) return 2;

    nlohmann::json out;
    out["tx"] = ov_kelvo_hex_encode(raw);
    out["inputs"] = nlohmann::json::array();
    for (const TxInput& in : inputs) {
        // The verifier needs a real script, so the empty locking script of the first input is
        // replaced by the P2PKH script of its key hash.
        OvBytes locking = in.locking_script.empty() ? p2pkh(in.key_hash) : in.locking_script;
        out["inputs"].push_back({{"satoshis", in.satoshis}, {"locking_script", ov_kelvo_hex_encode(locking)}});
    }
    ov_kelvo_tx_inputs_wipe_keys(inputs);
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
