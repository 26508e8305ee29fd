// What the seller's wallet spends on its own before completing the largest offer it accepts:
// the checks of 50 buyer inputs (strict DER, key hash, BIP143 digest, ECDSA verification) and
// of the outputs, then the lot's signature. The chain requests around it are not counted.
// Prints one line per operation; run it on an idle machine.
#include "chain/address.h"
#include "chain/ec.h"
#include "chain/hex.h"
#include "chain/sighash.h"
#include "chain/tx.h"
#include "tovani/offer_terms.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Key {
    std::string priv, pub;
    OvHash160 hash{};
};

Key key_of(uint8_t fill)
{
    Key k;
    std::vector<uint8_t> priv(32, fill);
    uint8_t pub[33] = {};
    ov_ec_pub_from_priv(priv.data(), pub);
    k.priv = ov_kelvo_hex_encode(priv);
    k.pub = ov_kelvo_hex_encode(pub, sizeof pub);
    k.hash = ov_hash160(pub, sizeof pub);
    return k;
}

}  // namespace

int main()
{
    const size_t coins = 50;
    const int rounds = 20;
    const Key buyer = key_of(0x21), buyer_ord = key_of(0x22), seller = key_of(0x31);
    std::vector<TxInput> inputs(1);
    inputs[0].txid = std::string(64, 'a');
    inputs[0].satoshis = 1;
    inputs[0].key_hash = seller.hash;
    for (size_t i = 0; i < coins; ++i) {
        TxInput in;
        in.txid = std::string(64, 'b');
        in.vout = static_cast<int32_t>(i);
        in.satoshis = 10000;
        in.key_hash = buyer.hash;
        inputs.push_back(in);
    }
    const std::vector<TxOutput> outputs = {{1, ov_kelvo_p2pkh_script(buyer_ord.hash)},
                                           {400000, ov_kelvo_p2pkh_script(seller.hash)},
                                           {90000, ov_kelvo_p2pkh_script(buyer.hash)}};
    for (size_t i = 1; i < inputs.size(); ++i) {
        ov_kelvo_sign_input(inputs[i], inputs, outputs, buyer.hash, buyer.priv, buyer.pub);
        inputs[i].locking_script = ov_kelvo_p2pkh_script(buyer.hash);
    }
    TovaniFillAsk ask;
    ask.buyer_ord = buyer_ord.hash;
    ask.pay = 400000;
    ask.sold = "1";
    ask.lot_sats = 1;
    const TovaniOwnHash own = [&](const OvHash160& h) { return h == seller.hash; };
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        std::vector<TxInput> signed_inputs = inputs;
        std::string error;
        // The input cap (50 inputs, the lot included) is a count; the work is in the checks.
        ok = ok && tovani_check_buyer_inputs(signed_inputs, outputs, error) &&
             tovani_check_fill_outputs(outputs, ask, own, error) &&
             ov_kelvo_sign_input(signed_inputs[0], signed_inputs, outputs, seller.hash, seller.priv, seller.pub);
        if (!ok) {
            std::printf("refused: %s\n", error.c_str());
            break;
        }
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %6d ops %12.1f us total %10.1f us/op\n", "fill check of 50 buyer inputs + lot signature",
                rounds, us, us / rounds);
    return ok ? 0 : 1;
}
