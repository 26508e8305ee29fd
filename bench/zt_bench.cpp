// Per-operation costs of the work users wait for: the BIP39 seed, address derivation,
// digest signing and verification, and signing a 20-input transaction. Prints one line per
// operation; run it on an idle machine (tools/bench.sh repeats it).
#include "base/held.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/ecdsa.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/sighash.h"
#include "chain/tx.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One fixed mnemonic is used by the seed benchmark and by hold_mnemonic, so every key derived in
// this file comes from the same wallet.
const char* kMnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The callers put a whole loop inside work, so the clock is read twice per benchmark rather than
// once per operation.
double elapsed_us(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

void report(const char* what, int count, double total_us)
{
    // The per-operation figure is total_us / count; for example, 20 seeds taking 40000 us print
    // 2000.0 us/op. Every caller passes a positive constant count.
    std::printf("%-44s %6d ops %12.1f us total %10.1f us/op\n", what, count, total_us, total_us / count);
}

void hold_mnemonic()
{
    // The seed cache is cleared before the mnemonic is set, so the next derivation starts without
    // a cached seed; bench_derive relies on this to time a first derivation after load.
    ov_kelvo_seed_cache_clear();
    ov_kelvo_mnemonic = kMnemonic;
}

bool bench_seed()
{
    const int rounds = 20;
    bool ok = true;
    double us = elapsed_us([&] {
        for (int i = 0; i < rounds; ++i) {
            std::array<uint8_t, 64> seed{};
            // Because of ok && ..., the calls after the first failure are skipped, so a failing
            // run also reports a shorter time.
            ok = ok && ov_kelvo_bip39_seed(kMnemonic, "", seed);
        }
    });
    report("seed from mnemonic (PBKDF2, 2048 rounds)", rounds, us);
    return ok;
}

bool bench_derive()
{
    hold_mnemonic();
    std::string priv, pub, address;
    bool ok = ov_kelvo_derive_account(1, 0, priv, pub, address);  // warms seed and chain node
    const int count = 1000;
    double us = elapsed_us([&] {
        // Index 0 was already derived by the warm-up call above, so the loop runs over indices 0
        // to 999 of account 1 with warm caches.
        for (uint32_t i = 0; i < count; ++i) ok = ok && ov_kelvo_derive_account(1, i, priv, pub, address);
    });
    report("derive address m/44'/236'/1'/0/i", count, us);
    // This second hold_mnemonic clears the cache again, so the single timed call below pays for
    // the seed and the nodes, unlike the loop above.
    hold_mnemonic();
    double first_us = elapsed_us([&] { ok = ok && ov_kelvo_derive_account(1, 0, priv, pub, address); });
    report("first derivation after load (seed + nodes)", 1, first_us);
    return ok;
}

bool bench_sign_verify()
{
    hold_mnemonic();
    std::string priv, pub, address;
    bool ok = ov_kelvo_derive_account(1, 7, priv, pub, address);
    OvBytes pub_bytes = ov_kelvo_hex_decode(pub);
    const int count = 1000;
    std::vector<OvHash256> digests(count);
    // The signer takes a digest, so these random 32-byte values stand in for hashes and no hashing
    // falls inside the timed loop.
    for (auto& d : digests) RAND_bytes(d.data(), static_cast<int>(d.size()));
    std::vector<OvBytes> sigs(count);
    double sign_us = elapsed_us([&] {
        for (int i = 0; i < count; ++i) ok = ok && ov_kelvo_sign_digest(priv, digests[i].data(), sigs[i]);
    });
    report("sign digest (low-S DER)", count, sign_us);

    // The verifier takes raw r||s, as signed records carry them.
    std::vector<OvBytes> raw(count);
    for (int i = 0; i < count; ++i) {
        // This signs again, outside any timed region, to obtain r and s as numbers.
        OvEcdsaSig sig = ov_ecdsa_sign_low_s(ov_kelvo_hex_decode(priv).data(), digests[i].data());
        const BIGNUM *r = nullptr, *s = nullptr;
        ECDSA_SIG_get0(sig.get(), &r, &s);
        // Each of r and s is left-padded to 32 bytes, so raw[i] is always 64 bytes, with r in
        // bytes 0–31 and s in bytes 32–63, even when a value has leading zero bytes.
        raw[i].resize(64);
        BN_bn2binpad(r, raw[i].data(), 32);
        BN_bn2binpad(s, raw[i].data() + 32, 32);
    }
    double verify_us = elapsed_us([&] {
        for (int i = 0; i < count; ++i) ok = ok && ov_ecdsa_verify_digest(digests[i].data(), raw[i], pub_bytes);
    });
    report("verify digest", count, verify_us);
    ov_wipe(priv);
    return ok;
}

bool bench_sign_tx()
{
    hold_mnemonic();
    // Each of the 20 inputs is spent by its own key, which is account 1 at index i.
    std::vector<TxInput> inputs(20);
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        TxInput& in = inputs[i];
        std::string address;
        if (!ov_kelvo_derive_account(1, i, in.priv_hex, in.pub_hex, address)) return false;
        in.key_hash = ov_hash160(ov_kelvo_hex_decode(in.pub_hex));
        // Each txid is the double SHA-256 of the loop counter's bytes, so all 20 txids differ;
        // vout cycles through 0, 1, 2 and the amount is 1000 + i, so input 5 gets vout 2 and 1005
        // sats.
        OvHash256 fake_txid = ov_sha256d(reinterpret_cast<const uint8_t*>(&i), sizeof i);
        in.txid = ov_kelvo_hex_encode(fake_txid.data(), fake_txid.size());
        in.vout = static_cast<int32_t>(i % 3);
        in.satoshis = 1000 + i;
    }
    std::vector<TxOutput> outputs(2);
    // The two outputs total 20000 sats, against the inputs' 20 × 1000 + 190 = 20190.
    outputs[0].satoshis = 15000;
    outputs[0].locking_script = ov_kelvo_p2pkh_script(inputs[0].key_hash);
    outputs[1].satoshis = 5000;
    outputs[1].locking_script = ov_kelvo_p2pkh_script(inputs[1].key_hash);
    bool ok = true;
    const int rounds = 20;
    double us = elapsed_us([&] {
        // Each round signs all 20 inputs, so dividing by the 20 rounds gives the time per whole
        // transaction, not per input.
        for (int r = 0; r < rounds; ++r)
            for (TxInput& in : inputs)
                ok = ok && ov_kelvo_sign_input(in, inputs, outputs, in.key_hash, in.priv_hex, in.pub_hex);
    });
    report("sign a 20-input transaction", rounds, us);
    // Serialisation runs outside the timed region; it only checks that the signed inputs yield a
    // non-empty transaction.
    ok = ok && !ov_kelvo_serialize_tx(inputs, outputs, false).empty();
    ov_kelvo_tx_inputs_wipe_keys(inputs);
    return ok;
}

} // namespace

int main()
{
    // The lock is held across every benchmark because they set shared wallet state such as the
    // mnemonic and the seed cache; the mutex is recursive, so this thread may lock it again.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The && chain stops at the first failing benchmark, and the later ones do not run.
    bool ok = bench_seed() && bench_derive() && bench_sign_verify() && bench_sign_tx();
    // The seed cache and the mnemonic are cleared before the exit code is chosen, on success and
    // on failure alike.
    ov_kelvo_seed_cache_clear();
    ov_kelvo_secure_clear(ov_kelvo_mnemonic);
    if (!ok) {
        std::fprintf(stderr, "benchmark: an operation failed\n");
        return 1;
    }
    return 0;
}
