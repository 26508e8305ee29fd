// Building half-signed buy offers: first the signing and serialising of offers of 1, 10 and 50
// buyer inputs alone (no service), then whole builds against the sandbox chain (offer_build
// scenario, the buyer's coins all 1,000 sats) of 1, 10 and 49 buyer inputs, the most an offer
// may carry: coin refresh, spent check, lot and origin requests, selection, signing and locking.
// Start the sandbox first (node tools/sandbox/fixture.mjs start <dir>) and pass the endpoints
// file it wrote: zt_offer_bench <dir>/endpoints.env
#include "bench_sandbox.h"

#include "base/held.h"
#include "chain/address.h"
#include "chain/ec.h"
#include "chain/hex.h"
#include "coins/offer_locks.h"
#include "net/http.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "platform/platform.h"
#include "tovani/offer_build.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* kMnemonic = "jelly better achieve collect unaware mountain thought cargo oxygen act hood bridge";
constexpr int kRounds = 5;

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Offers of n buyer inputs, all signed with one key, timed through signing and serialising.
double finish_ms(size_t n)
{
    std::array<uint8_t, 32> priv{};
    priv.fill(0x11);
    std::array<uint8_t, 33> pub{};
    ov_ec_pub_from_priv(priv.data(), pub.data());
    TxInput coin;
    coin.satoshis = 1000;
    coin.priv_hex = ov_kelvo_hex_encode(priv.data(), priv.size());
    coin.pub_hex = ov_kelvo_hex_encode(pub.data(), pub.size());
    coin.key_hash = ov_hash160(pub.data(), pub.size());
    OvHash160 other{};
    other.fill(7);
    const std::vector<TxOutput> outputs = {{1, ov_kelvo_p2pkh_script(other)}, {900, ov_kelvo_p2pkh_script(other)}};
    double best = 1e18;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<TxInput> inputs(1);
        inputs[0].txid = std::string(64, 'c');
        inputs[0].satoshis = 1;
        for (size_t i = 0; i < n; ++i) {
            coin.txid = std::string(63, 'd') + static_cast<char>('0' + i % 10);
            coin.vout = static_cast<int32_t>(i);
            inputs.push_back(coin);
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string hex = tovani_offer_finish(inputs, outputs);
        best = std::min(best, ms_since(start));
        if (hex.rfind("error", 0) == 0) std::fprintf(stderr, "finish: %s\n", hex.c_str());
    }
    return best;
}

// A fresh chain and data folder with the 60-coin buyer held; the seller's first picture.
bool fresh_round(const std::string& control_base, const std::string& root, nlohmann::json& info)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_clear_addr_caches();
    }
    std::filesystem::remove_all(root);
    ov_platform_setenv("LOCALAPPDATA", root.c_str());
    const std::string dir = root + "/Orvanet/wallets/bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/wallet.json") << R"({"mnemonic":")" << kMnemonic << R"(","version":2,"recv":[0,0,0,0,0,0]})";
    std::string answer, error;
    if (!ov_kelvo_http_post_json(control_base + "/_sandbox/reset", R"({"scenario":"offer_build"})", answer, error, 30,
                                 1))
        return false;
    info = nlohmann::json::parse(answer, nullptr, false);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = "bench";
    return ov_kelvo_wallet_load() && info.is_object();
}

// The price that n of the 1,000-sat coins cover with their fee, and n - 1 do not.
int64_t price_for(int64_t n)
{
    const int64_t size = 10 + 148 * (n + 1) + 3 * 34;
    return 1000 * n - (size + 9) / 10 - 100;
}

double build_ms(const std::string& control_base, const std::string& root, int64_t n, size_t& inputs)
{
    double best = 1e18;
    for (int round = 0; round < 3; ++round) {
        nlohmann::json info;
        if (!fresh_round(control_base, root, info)) return -1;
        const nlohmann::json& sam = info["wallets"][0];
        const std::string lot = sam["pictures"][0]["origins"][0];
        const auto start = std::chrono::steady_clock::now();
        const std::string hex = ov_kelvo_build_offer(lot, lot, "picture", "1", price_for(n), sam["coins"][0]["address"],
                                                     sam["pictures"][0]["address"]);
        best = std::min(best, ms_since(start));
        if (hex.rfind("error", 0) == 0) {
            std::fprintf(stderr, "build of %lld: %s\n", static_cast<long long>(n), hex.c_str());
            return -1;
        }
        inputs = hex.size();
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        if (ov_kelvo_parse_tx(ov_kelvo_hex_decode(hex), ins, outs)) inputs = ins.size() - 1;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    for (size_t n : {1, 10, 50}) std::printf("sign+serialise, %2zu buyer inputs: %8.2f ms\n", n, finish_ms(n));
    if (argc < 2) {
        std::fprintf(stderr, "usage: zt_offer_bench <sandbox endpoints.env> (whole builds skipped)\n");
        return 0;
    }
    std::string control_base;
    if (!bench::use_sandbox(argv[1], control_base)) return 1;
    const std::string root = (std::filesystem::temp_directory_path() / "zt_offer_bench").string();
    for (int64_t n : {1, 10, 49}) {
        size_t inputs = 0;
        const double ms = build_ms(control_base, root, n, inputs);
        std::printf("whole build, %2lld wanted: %zu buyer inputs, %8.2f ms\n", static_cast<long long>(n), inputs, ms);
    }
    std::filesystem::remove_all(root);
    return 0;
}
