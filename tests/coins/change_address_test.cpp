// Where change goes: the main address unless it is a house oracle (a row's first or third
// address), then the first funds address that is not one, else nowhere.
#include "coins/change_address.h"
#include "gather_fixture.h"

#include <string>
#include <vector>

namespace {

// Tests choose_change_address, which returns true and writes the chosen key hash, or returns false
// and sets an error text. Each case installs settings built from oracle rows, holds an HD wallet
// with a given funds counter, and then calls the chooser while holding ov_kelvo_state_lock. The
// second test turns to a single-key wallet: it clears the HD flag and the mnemonic and sets the
// main address directly.
class ChangeAddress : public GatherTest {};

TEST_F(ChangeAddress, MovesOffTheOraclesOnly)
{
    const std::string main = coins_funds_key(0).address, funds1 = coins_funds_key(1).address;
    // An address outside the wallet that fills oracle slots, so that only the placed address can
    // match.
    const std::string other = coins_foreign_key(std::string(63, '0') + "8").address;
    const struct {
        const char* what;
        std::vector<std::array<std::string, 3>> rows;
        uint32_t funds_counter;
        bool ok;
        OvHash160 hash;
        const char* error;
    } cases[] = {
        {"no oracle", {{other, other, other}}, 3, true, coins_funds_key(0).hash, ""},
        {"main is a row's third", {{other, other, main}}, 3, true, coins_funds_key(1).hash, ""},
        {"main is a row's first", {{main, other, other}}, 3, true, coins_funds_key(1).hash, ""},
        {"main is a row's second", {{other, main, other}}, 3, true, coins_funds_key(0).hash, ""},
        {"funds 1 is an oracle too", {{other, other, main}, {funds1, other, other}}, 3, true, coins_funds_key(2).hash,
         ""},
        {"none left", {{other, other, main}, {funds1, other, other}}, 1, false, {},
         "change would land on a house oracle."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ov_settings_set_for_test(gather_settings(c.rows)));
        coins_hold_hd_wallet("w1", c.funds_counter);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        OvHash160 hash{};
        std::string error;
        EXPECT_EQ(choose_change_address(hash, error), c.ok);
        EXPECT_EQ(hash, c.hash);
        EXPECT_EQ(error, c.error);
    }
}

// With no HD wallet there is no other funds address to fall back on.
TEST_F(ChangeAddress, SingleKeyOracleAndUndecodableMainFail)
{
    const CoinsKey key = coins_foreign_key(std::string(63, '0') + "9");
    ASSERT_TRUE(ov_settings_set_for_test(gather_settings({{key.address, "", ""}})));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_hd = false;
    ov_kelvo_mnemonic.clear();
    ov_kelvo_main_address = key.address;
    OvHash160 hash{};
    std::string error;
    EXPECT_FALSE(choose_change_address(hash, error));
    EXPECT_EQ(error, "change would land on a house oracle.");

    ov_kelvo_main_address = "1NotAnAddress";
    error.clear();
    EXPECT_FALSE(choose_change_address(hash, error));
    EXPECT_EQ(error, "kelvo address decode failed.");
}

} // namespace
