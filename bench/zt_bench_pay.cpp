// The coin work of one payment, as a user waits for it: gathering the spendable coins of a
// wallet holding 200 cached coins over 20 funds addresses, choosing the change address,
// selecting 20 inputs and signing them. Ledger files live in a fresh temporary data folder.
#include "base/held.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/sighash.h"
#include "chain/tx.h"
#include "coins/change_address.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "net/utxo_cache.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* kMnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr uint32_t kAddresses = 20;
constexpr uint32_t kCoinsPerAddress = 10;

bool hold_wallet()
{
    ov_kelvo_wallet_id = "bench";
    ov_kelvo_hd = true;
    ov_kelvo_mnemonic = kMnemonic;
    ov_kelvo_recv = {0, kAddresses - 1, 0, 0, 0, 0};
    return ov_kelvo_derive_account(1, 0, ov_kelvo_main_priv, ov_kelvo_main_pub, ov_kelvo_main_address);
}

// 200 confirmed coins of 1,000 to 1,006 sats, 10 at each funds address.
bool cache_coins()
{
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    for (uint32_t a = 0; a < kAddresses; ++a) {
        if (!ov_kelvo_derive_account(1, a, priv, pub, address)) return false;
        std::vector<OvKelvoUtxo> coins;
        for (uint32_t c = 0; c < kCoinsPerAddress; ++c) {
            const uint32_t n = a * kCoinsPerAddress + c;
            const OvHash256 id = ov_sha256d(reinterpret_cast<const uint8_t*>(&n), sizeof n);
            const int64_t sats = 1000 + n % 7;
            coins.push_back({ov_kelvo_hex_encode(id.data(), id.size()), static_cast<int32_t>(c % 3), sats, 800000});
        }
        ov_kelvo_utxo_cache_put(address, coins, true, false, true, -1);
    }
    return true;
}

double elapsed_us(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// Time of each step, summed over the rounds.
struct StepTimes {
    double gather_us = 0, select_us = 0, sign_us = 0;
};

// One payment's coin work; false when any step fails or the selection is not 20 inputs.
bool pay_once(const std::vector<TxOutput>& requested, StepTimes& times)
{
    std::vector<TxInput> inputs;
    OvTxInputsWipe wipe{inputs};
    int64_t total = 0, fee = 0;
    std::string error;
    OvHash160 change{};
    std::vector<TxOutput> outputs;
    auto step = std::chrono::steady_clock::now();
    if (!ov_kelvo_gather_inputs(inputs, total, error, nullptr, false)) return false;
    times.gather_us += elapsed_us(step);
    step = std::chrono::steady_clock::now();
    if (!choose_change_address(change, error)) return false;
    if (!ov_kelvo_build_tx(inputs, outputs, change, requested, fee, error, 0) || inputs.size() != 20) return false;
    times.select_us += elapsed_us(step);
    step = std::chrono::steady_clock::now();
    OvSighashHashes hashes;
    if (!ov_kelvo_sighash_hashes(inputs, outputs, hashes)) return false;
    for (TxInput& in : inputs)
        if (!ov_kelvo_sign_input_hashed(in, hashes, in.key_hash, in.priv_hex, in.pub_hex)) return false;
    const bool serialised = !ov_kelvo_serialize_tx(inputs, outputs, false).empty();
    times.sign_us += elapsed_us(step);
    return serialised;
}

void report(const char* what, int count, double total_us)
{
    std::printf("%-44s %6d ops %12.1f us total %10.1f us/op\n", what, count, total_us, total_us / count);
}

// A data folder of our own, so that no ledger file of a real wallet is read.
std::filesystem::path fresh_data_folder()
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zt_bench_pay_" + std::to_string(stamp));
    std::filesystem::create_directories(folder);
#ifdef _WIN32
    _putenv_s("LOCALAPPDATA", folder.string().c_str());
#else
    setenv("LOCALAPPDATA", folder.string().c_str(), 1);
#endif
    return folder;
}

} // namespace

int main()
{
    const std::filesystem::path folder = fresh_data_folder();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    bool ok = hold_wallet() && cache_coins();
    OvHash160 payee{};
    ok = ok && ov_kelvo_address_decode(ov_kelvo_main_address, payee);
    const std::vector<TxOutput> requested = {{19600, ov_kelvo_p2pkh_script(payee)}};
    StepTimes warm, times;
    ok = ok && pay_once(requested, warm);  // warms the seed cache, as the wallet load does
    const int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds && ok; ++r) ok = pay_once(requested, times);
    report("pay 20 of 200 cached coins: all steps", rounds, elapsed_us(start));
    report("  gathering (200 coins, 21 addresses)", rounds, times.gather_us);
    report("  change address and selection", rounds, times.select_us);
    report("  signing 20 inputs", rounds, times.sign_us);
    ov_kelvo_seed_cache_clear();
    ov_kelvo_secure_clear(ov_kelvo_mnemonic);
    ov_kelvo_secure_clear(ov_kelvo_main_priv);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!ok) {
        std::fprintf(stderr, "benchmark: the payment's coin work failed\n");
        return 1;
    }
    return 0;
}
