/*
 * Reads a txid back from a broadcast's success text, sorts a refused broadcast into a retry or an
 * end, and words the errors for a payment that found or selected no coins. The fee-coin split and
 * the fee-spare ordering both call smallest_to_fee_coin, so they count the same coins as kept for
 * fees. The wallet mark pairs the file key with the atomic generation. Taking a mark before a
 * payment and comparing it afterwards, both under ov_kelvo_state_lock, tells whether the held
 * wallet was replaced in between.
 */
#include "coins/pay_text.h"

#include "base/held.h"
#include "base/text.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/broadcast_answers.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// Slack above need that the coins outside the kept ones must leave before the split can be
// skipped.
constexpr int64_t kFeeSplitSpareSats = 500;
// A total below need plus this pays no split, since the fee coin and the payment would not both
// fit.
constexpr int64_t kFeeSplitFloorSats = 2900;
const char* const kShareCoinsText = "error: need a bit more BSV so the offer and the 1-sat hook do not share coins.";

// Indexes of the smallest coins, smallest first (ties in list order), up to the first whose
// running sum reaches the fee coin: the coins the fee-coin split counts as kept for the fees.
// Every index when the coins together stay below it.
std::vector<size_t> smallest_to_fee_coin(const std::vector<int64_t>& coin_sats)
{
    std::vector<size_t> order(coin_sats.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // A stable sort keeps equal amounts in list order: [3000, 1500, 1500] sorts to the indexes [1,
    // 2, 0].
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return coin_sats[a] < coin_sats[b]; });
    int64_t sum = 0;
    size_t n = 0;
    while (n < order.size() && sum < kOvFeeCoinSats) sum += coin_sats[order[n++]];
    order.resize(n);
    return order;
}

} // namespace

bool ov_kelvo_parse_success_txid(const std::string& text, std::string& txid)
{
    txid.clear();
    if (text.compare(0, 7, "success") != 0) return false;
    // The first space anywhere in the text, so "success <txid>\r\n" leaves "<txid>" once the
    // trailing CR and LF are stripped.
    const size_t space = text.find(' ');
    if (space == std::string::npos) return false;
    std::string rest = text.substr(space + 1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
    if (!ov_kelvo_is_hex64(rest)) return false;
    txid = rest;
    return true;
}

bool is_conflict_error(const std::string& text)
{
    static const std::array<const char*, 4> words = {"mempool-conflict", "double_spend", "double spend",
                                                      "already spent"};
    // Lowercasing lets "Double Spend" or "ALREADY SPENT" match the lower-case words.
    const std::string lower = lower_string(text);
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

int64_t ov_kelvo_fee_split_sats(std::vector<int64_t> coin_sats, int64_t need)
{
    if (coin_sats.empty()) return 0;
    int64_t total = 0, smallest = 0;
    for (int64_t sats : coin_sats) total += sats;
    for (size_t i : smallest_to_fee_coin(coin_sats)) smallest += coin_sats[i];
    // Example: [1500, 1500, 10000] with need 5000 keeps 3000, which reaches 2,000, and leaves
    // 10000, which reaches 5500, so no split is paid.
    if (smallest >= kOvFeeCoinSats && total - smallest >= need + kFeeSplitSpareSats) return 0;
    // Example: [10000] with need 5000 keeps the lone coin and leaves 0 in the others, so the test
    // above fails; 10000 reaches 7900, so 2,000 is returned. With [6000], 6000 < 7900 gives 0.
    if (total < need + kFeeSplitFloorSats) return 0;
    return kOvFeeCoinSats;
}

void ov_kelvo_fee_spare_last(std::vector<TxInput>& coins)
{
    std::vector<int64_t> sats;
    for (const TxInput& in : coins) sats.push_back(in.satoshis);
    std::vector<char> spare(coins.size(), 0);
    int64_t kept = 0;
    for (size_t i : smallest_to_fee_coin(sats)) {
        spare[i] = 1;
        kept += sats[i];
    }
    // The helper takes every coin when the sum never reaches 2,000, so kept falls short only when
    // all the coins together are below it.
    if (kept < kOvFeeCoinSats) return;  // nothing makes a fee coin: the order stays
    std::vector<TxInput> ordered;
    ordered.reserve(coins.size());
    // Pass 0 moves the coins not kept for fees and pass 1 the kept ones, each in its original
    // order. Every element is moved exactly once before coins is replaced.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < coins.size(); ++i)
            if (spare[i] == pass) ordered.push_back(std::move(coins[i]));
    coins = std::move(ordered);
}

OvPayNext ov_kelvo_pay_next(const OvBroadcastResult& result)
{
    if (result.verdict != OvBroadcastVerdict::rejected) return OvPayNext::done;
    // The conflict test comes first, so a text naming both a conflict and missing inputs retries
    // with other coins.
    if (is_conflict_error(result.text)) return OvPayNext::retry_other_coins;
    if (has_missing_inputs_text(result.text)) return OvPayNext::retry_after_refresh;
    return OvPayNext::done;
}

std::string ov_kelvo_no_coins_text(bool excluded_given, int64_t cached_balance, const std::string& fetch_error)
{
    // Coins kept back by the caller decide the text before any fetch error or balance.
    if (excluded_given) return kShareCoinsText;
    if (!fetch_error.empty()) return "error: Kelvo could not fetch your coins (" + fetch_error + "). Try again.";
    if (cached_balance > 0)
        return "error: Kelvo can see the balance, but not a coin it can spend yet. Try again in a few seconds.";
    return "error: you have 0 in your Kelvo wallet.";
}

std::string ov_kelvo_select_failed_text(bool excluded_given, const std::string& error)
{
    // Only an insufficient-funds error with an excluded list gets the shared-coins wording, with
    // the original error kept in parentheses.
    if (excluded_given && error.find("insufficient") != std::string::npos)
        return std::string(kShareCoinsText) + " (" + error + ")";
    return "error: " + error;
}

OvPayWalletMark ov_kelvo_pay_wallet_mark()
{
    return {ov_kelvo_wallet_file_key(), ov_kelvo_wallet_generation.load()};
}

bool ov_kelvo_pay_wallet_same(const OvPayWalletMark& mark)
{
    // Both must match, so the same file key under a new generation counts as another wallet.
    return ov_kelvo_wallet_generation.load() == mark.generation && ov_kelvo_wallet_file_key() == mark.file_key;
}
