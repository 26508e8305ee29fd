// Shared set-up of the coin-ledger tests: a fresh LOCALAPPDATA per test, the held state these
// ledgers read put back to program start, hand-set steady and Unix clocks, the status lines
// collected, the file-replace hook cleared, and file helpers on data-folder paths.
#pragma once

#include "base/data_dir.h"
#include "base/held.h"
#include "base/hooks.h"
#include "chain/keys.h"
#include "chain/spent_set.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "support/fake_clock.h"
#include "support/scoped_appdata.h"
#include "support/scratch_dir.h"
#include "wallet/file_io.h"
#include "wallet/test_seams.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

inline std::mutex coins_status_mutex;
inline std::string coins_status_seen;  // guarded by coins_status_mutex

inline void coins_status_collect(const std::string& text)
{
    std::lock_guard<std::mutex> guard(coins_status_mutex);
    coins_status_seen += text + "\n";
}

// The held state these modules read and write, as at program start.
inline void coins_reset_held_state()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id.clear();
    ov_kelvo_hd = false;
    ov_kelvo_mnemonic.clear();
    ov_kelvo_main_priv.clear();
    ov_kelvo_main_pub.clear();
    ov_kelvo_main_address.clear();
    ov_kelvo_identity_pub.clear();
    ov_kelvo_identity_address.clear();
    ov_kelvo_recv = {};
    ov_kelvo_seed_cache_clear();
    ov_kelvo_change_coins.clear();
    ov_kelvo_last_broadcast_txid.clear();
    ov_kelvo_last_broadcast_at = 0;
    ov_kelvo_spent_set.clear();
    ov_kelvo_spent_stamps.clear();
    ov_kelvo_clear_addr_caches();
}

class CoinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(appdata_.root.path.empty());
        data_ = ov_base_dir();
        coins_reset_held_state();
        ov_kelvo_set_replace_for_test(nullptr);
        ov_kelvo_set_status_hook(coins_status_collect);
        std::lock_guard<std::mutex> guard(coins_status_mutex);
        coins_status_seen.clear();
    }
    void TearDown() override
    {
        ov_kelvo_set_status_hook(nullptr);
        ov_kelvo_set_replace_for_test(nullptr);
        coins_reset_held_state();
    }
    static void bind(const std::string& wallet_id)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = wallet_id;
    }
    std::string path(const std::string& rel) const { return data_ + "/" + rel; }
    std::string read(const std::string& rel) const { return ov_test_read_file(path(rel)); }
    void write(const std::string& rel, const std::string& bytes) const
    {
        ASSERT_TRUE(ov_test_write_file(path(rel), bytes)) << rel;
    }
    bool exists(const std::string& rel) const { return ov_kelvo_file_exists(path(rel)); }
    static std::string status_seen()
    {
        std::lock_guard<std::mutex> guard(coins_status_mutex);
        return coins_status_seen;
    }

    ScopedAppData appdata_;
    FakeClock clock_;
    FakeUnixClock unix_clock_;
    std::string data_;
};

// A replace that always fails, as a full disk or a locked file would make it.
inline bool coins_failing_replace(const std::string&, const std::string&)
{
    return false;
}

// The text with every LF as CR LF (a file a sibling wrote on Windows).
inline std::string coins_crlf(const std::string& lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

#ifdef _WIN32
constexpr bool kCoinsWindows = true;
#else
constexpr bool kCoinsWindows = false;
#endif
