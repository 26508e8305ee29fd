// The wallet's own addresses in the order the inventory relies on, the house-oracle test, and
// the explorer output amount.
#include "base/test_seams.h"
#include "coins/output_sats.h"
#include "coins/own_addresses.h"
#include "coins_fixture.h"
#include "coins_wallet.h"

#include <nlohmann/json.hpp>

#include <array>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Built-in settings with loopback endpoints (the only kind the test seam takes) and the given
// house-game oracle rows.
OvSettings settings_with_games(const std::vector<std::array<std::string, 3>>& rows)
{
    OvSettings s = ov_settings_builtin();
    // Every endpoint points at port 9 on loopback.
    s.home_base = s.woc_base = s.onesat_host = s.onesat_base = s.arc_base = s.product_page = "http://127.0.0.1:9";
    // Games past the given rows get empty oracle triples, so no built-in oracle address reaches a
    // test.
    for (size_t i = 0; i < s.house_games.size(); ++i)
        s.house_games[i].oracles = i < rows.size() ? rows[i] : std::array<std::string, 3>{};
    return s;
}

class OwnAddresses : public CoinsTest {
protected:
    void TearDown() override
    {
        // Restores the settings after each test, since several tests replace them through the
        // seam.
        ov_settings_reset();
        CoinsTest::TearDown();
    }
    static std::vector<std::string> own()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // Seeded with "left over" so the test shows the lister replaces the list; the state lock
        // is held because the lister reads wallet state.
        std::vector<std::string> out = {"left over"};
        ov_kelvo_own_addresses(out);
        return out;
    }
};

TEST_F(OwnAddresses, HdWalletListsFundsThenIdentity)
{
    ASSERT_TRUE(ov_settings_set_for_test(settings_with_games({})));
    coins_hold_hd_wallet("w1", 2);
    // The funds addresses in index order, then the identity address.
    EXPECT_EQ(own(), (std::vector<std::string>{coins_funds_key(0).address, coins_funds_key(1).address,
                                               coins_funds_key(2).address, coins_identity_key().address}));
}

TEST_F(OwnAddresses, HouseAddressesWithKeysFollowInThirdFirstSecondOrderOnce)
{
    // Addresses of fixture keys that the HD wallet holds, unlike the foreign key's.
    const std::string account0 = coins_fixture_key(0, 0, 0).address, account2 = coins_fixture_key(2, 0, 0).address;
    const std::string foreign = coins_foreign_key(std::string(63, '0') + "7").address;
    ASSERT_TRUE(ov_settings_set_for_test(settings_with_games({
        {account0, account2, coins_funds_key(1).address},  // third is a funds address: listed once, there
        {foreign, foreign, foreign},                        // no key held: never listed
    })));
    coins_hold_hd_wallet("w1", 2);
    // After identity, the first game adds its third, first and second addresses in that order; the
    // third is funds key 1, already listed, so only account0 and account2 are appended.
    EXPECT_EQ(own(), (std::vector<std::string>{coins_funds_key(0).address, coins_funds_key(1).address,
                                               coins_funds_key(2).address, coins_identity_key().address,
                                               account0, account2}));
}

TEST_F(OwnAddresses, SingleKeyWalletListsItsMainAddress)
{
    ASSERT_TRUE(ov_settings_set_for_test(settings_with_games({})));
    const CoinsKey key = coins_foreign_key(std::string(63, '0') + "9");
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // Single-key state is set directly, under the lock the lister also takes.
        ov_kelvo_wallet_id = "single";
        ov_kelvo_main_priv = key.priv;
        ov_kelvo_main_pub = key.pub;
        ov_kelvo_main_address = key.address;
    }
    // Only the main address: no funds, identity or house addresses.
    EXPECT_EQ(own(), std::vector<std::string>{key.address});
}

TEST_F(OwnAddresses, HouseOracleTestComparesFirstAndThirdOnly)
{
    // The second row is blank, so the empty text must not match it.
    ASSERT_TRUE(ov_settings_set_for_test(settings_with_games({{"1First", "1Second", "1Third"}, {"", "", ""}})));
    EXPECT_TRUE(ov_kelvo_is_house_oracle("1First"));
    EXPECT_TRUE(ov_kelvo_is_house_oracle("1Third"));
    EXPECT_FALSE(ov_kelvo_is_house_oracle("1Second"));
    EXPECT_FALSE(ov_kelvo_is_house_oracle(""));
}

TEST(HouseGames, BuiltInTableHoldsNineDistinctAddresses)
{
    const OvSettings s = ov_settings_builtin();
    std::set<std::string> seen;
    const char* keys[] = {"blocks", "raiders", "bricks"};
    // Three built-in games with three oracles each: all nine must decode as addresses and all must
    // differ.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.house_games[i].key, keys[i]);
        for (const std::string& address : s.house_games[i].oracles) {
            OvHash160 hash{};
            EXPECT_TRUE(ov_kelvo_address_decode(address, hash)) << address;
            seen.insert(address);
        }
    }
    EXPECT_EQ(seen.size(), 9u);
}

TEST(OutputSats, ReadsSatoshisFirstThenValueAsBsv)
{
    const struct {
        const char* json;
        int64_t sats;
    } rows[] = {
        {R"({"value":0.5})", 50'000'000},
        {R"({"value":2000})", 200'000'000'000},
        {R"({"satoshis":1})", 1},
        {R"({"satoshis":7,"value":1})", 7},
        {R"({"satoshis":"7","value":0.00000002})", 2},  // text is not a number: the value counts
        {R"({"satoshis":2.5})", 3},
        {R"({"value":0.000000014})", 1},
        {R"({"value":1e300})", 0},  // beyond int64: nothing, not an undefined cast
        {R"({"satoshis":-5})", 0},
        {R"({})", 0},
        {R"([1])", 0},
    };
    // Satoshis win when they are a number; otherwise value counts as BSV times 100,000,000,
    // rounded, so 0.000000014 gives 1 and 2.5 satoshis gives 3; a negative, an overflow, no field
    // or a non-object gives 0.
    for (const auto& row : rows)
        EXPECT_EQ(ov_kelvo_json_output_sats(nlohmann::json::parse(row.json)), row.sats) << row.json;
}

} // namespace
