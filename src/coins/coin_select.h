// Input selection at the wallet's fixed fee rate: which gathered coins pay for a list of
// outputs, and the P2PKH change output that takes back what is left. Candidates arrive in
// gathering order (confirmed before unconfirmed, larger first) with their keys; the keys of
// every candidate that does not end up in the transaction are wiped here.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fee rate: satoshis per 1000 bytes of the size estimate, rounded up.
constexpr int64_t kOvKelvoFeePerKb = 100;
// Bytes a P2PKH output adds to a transaction: value, script length, 25 script bytes.
constexpr int64_t kOvKelvoP2pkhOutputBytes = 34;
// Unconfirmed coins one selection may spend (a long unconfirmed chain is refused by miners).
constexpr int kOvKelvoMaxUnconfirmedInputs = 20;
// A change output below this stays in the fee: a lone 1-sat coin would read as an ordinal.
constexpr int64_t kOvKelvoMinChange = 2;

// Fee of a transaction of that many bytes: (size * 100 + 999) / 1000, and 1 below 1 byte.
int64_t ov_kelvo_fee_for_size(int64_t size);

// Chooses inputs among the candidates for the requested outputs. The first `forced` candidates
// are always spent (a listed coin an offer must carry); the others are taken in list order until
// they cover the outputs, the fee and a change output, at most 20 of them unconfirmed. On
// success candidates holds exactly the inputs in order, outputs the requested ones then a change
// output to change_key_hash when it is worth 2 sats or more, and fee what the transaction pays
// (inputs minus outputs: a remainder too small for change goes to the fee). On failure error says
// why ("nothing to pay.", "invalid inscription output.", "could not include inscription input.",
// "failed to build transaction.", "insufficient funds. Need N sats, you have M in your Kelvo
// wallet.") and candidates is emptied. Keys of candidates left out are wiped on every path.
// No shared state.
bool ov_kelvo_build_tx(std::vector<TxInput>& candidates, std::vector<TxOutput>& outputs,
                       const OvHash160& change_key_hash, const std::vector<TxOutput>& requested, int64_t& fee,
                       std::string& error, size_t forced);

// Wipes the keys of a list of inputs when the scope ends, whatever path leaves it: for callers
// that gather inputs and may drop them.
struct OvTxInputsWipe {
    std::vector<TxInput>& inputs;
    ~OvTxInputsWipe() { ov_kelvo_tx_inputs_wipe_keys(inputs); }
};
