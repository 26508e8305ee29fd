// A book load that reached no service is a failed load, even when the wallet's own reserves
// name listings and their transactions are cached: with every service refusing the connection,
// or every book source answering 500, the load fails with the index's error text and leaves
// the ledger as it was; with the sandbox (or only the oracle's lists) answering, it succeeds.
#include "tovani/trade_fixture.h"

#include "tovani/book_load.h"

#include <gtest/gtest.h>

namespace {

class BookReachOnSandbox : public TradeSandboxTest {
protected:
    // The held seller's listing with its reserve, and a reserve of a listing the chain never saw.
    void SetUp() override
    {
        TradeSandboxTest::SetUp();
        listing_ = list(picture(0), picture(0), "picture", "1", 5000);
        const std::string stray = std::string(64, 'd') + "_0";
        ASSERT_EQ(ov_kelvo_tovani_reserve_add(stray, stray, 1), "");
        ASSERT_EQ(ov_kelvo_tovani_reserve_set_listing(stray, std::string(64, 'e')), "");
        ledger_ = reserves();
        ASSERT_EQ(ledger_.size(), 2u);
    }
    // Loads the book and checks the answer and that the ledger was left alone.
    void expect_load(bool ok, const std::string& err_want, const char* name)
    {
        std::vector<TovaniListingRow> rows;
        std::string err;
        EXPECT_EQ(tovani_book_load(rows, err), ok) << name << ": " << err;
        EXPECT_EQ(err, err_want) << name;
        bool shown = false;
        for (const TovaniListingRow& r : rows) shown = shown || r.txid == listing_;
        EXPECT_EQ(shown, ok) << name;
        const std::vector<TovaniReserve> after = reserves();
        ASSERT_EQ(after.size(), ledger_.size()) << name;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].utxo, ledger_[i].utxo) << name;
            EXPECT_EQ(after[i].listing, ledger_[i].listing) << name;
        }
    }
    std::string listing_;
    std::vector<TovaniReserve> ledger_;
};

} // namespace

TEST_F(BookReachOnSandbox, EveryServiceRefusingTheConnectionFailsTheLoad)
{
    expect_load(true, "", "the sandbox answering");
    OvSandbox nowhere = sandbox_;
    // Nothing listens on port 1 of the loopback address: each request is refused at once.
    for (std::string* url : {&nowhere.home, &nowhere.woc, &nowhere.onesat, &nowhere.arc, &nowhere.product})
        *url = "http://127.0.0.1:1";
    nowhere.woc += "/v1/bsv/main";
    ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(nowhere)));
    tovani_tx_cache_clear_for_test();
    expect_load(false, "QX tovani txids failed", "every service refusing");
}

TEST_F(BookReachOnSandbox, EveryBookSourceAnswering500FailsTheLoadEvenWithCachedPosts)
{
    tovani_tx_cache_clear_for_test();
    expect_load(true, "", "the sandbox answering");  // the listing's transaction is now cached
    control("fault", {{"service", "home"}, {"prefix", "/qx/"}, {"count", 1000}, {"status", 500}});
    control("fault", {{"service", "woc"}, {"prefix", "/v1/bsv/main/"}, {"count", 1000}, {"status", 500}});
    const size_t mark = log_mark();
    expect_load(false, "QX tovani txids failed", "every book source answering 500");
    // Every source was asked: the failure is the services', not a skipped request.
    const std::vector<nlohmann::json> log = log_since(mark);
    EXPECT_EQ(count(log, "home", "GET", "/qx/oracle/tovani/txids"), 1u);
    EXPECT_EQ(count(log, "woc", "GET", "/unspent"), 1u);
    EXPECT_EQ(count(log, "woc", "GET", "/history"), 3u) << "the oracle's other three lists";
    EXPECT_GE(count(log, "woc", "GET", "/tx/" + std::string(64, 'e')), 1u);
}

TEST_F(BookReachOnSandbox, AnOracleListAnsweringKeepsTheLoadSuccessful)
{
    tovani_tx_cache_clear_for_test();
    control("fault", {{"service", "home"}, {"prefix", "/qx/"}, {"count", 1000}, {"status", 500}});
    std::vector<TovaniListingRow> rows;
    std::string err;
    EXPECT_TRUE(tovani_book_load(rows, err)) << err;
}
