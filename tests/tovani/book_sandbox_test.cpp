// The book against the sandbox chain: a seeded book of signed posts (valid ones, forged copies,
// bad signatures, wrong keys, bad times, a foreign protocol, unpaid listings, an architect's
// force-cancel) loads into the expected listings and history, judged also by the sandbox's
// request log; a reload of the unchanged book fetches no transaction.
#include "base/settings.h"
#include "base/test_seams.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "tovani/book_gather.h"
#include "tovani/book_history.h"
#include "tovani/book_load.h"
#include "tovani/test_seams.h"
#include "wallet/test_seams.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

using nlohmann::json;

namespace {

// Each test starts from the sandbox reset to its seeded book, with the identity, transaction and
// token-metadata caches emptied so every fetch shows in the request log.
class BookSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        // The reset's answer, kept in info, lists the seeded posts and wallets that txid_of and
        // key_of read.
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", "book_seeded"}}, info, error)) << error;
        ov_identity_cache_clear_for_test();
        tovani_tx_cache_clear_for_test();
        tovani_token_meta_clear_for_test();
    }
    void TearDown() override
    {
        tovani_tx_cache_clear_for_test();
        ov_identity_cache_clear_for_test();
        // Puts the settings back so later tests no longer point at the sandbox.
        ov_settings_reset();
    }
    // Looks up a seeded post's txid by id; an unknown id fails the test and yields an empty txid.
    std::string txid_of(const std::string& id) const
    {
        for (const json& p : info["book"]["posts"])
            if (p["id"] == id) return p["txid"];
        ADD_FAILURE() << "no post " << id;
        return {};
    }
    // An unknown wallet yields an empty key without failing the test.
    std::string key_of(const std::string& wallet) const
    {
        for (const json& w : info["wallets"])
            if (w["name"] == wallet) return w["identity"]["pubkey"];
        return {};
    }
    // Requests of the service whose path starts with the prefix, since the last clear.
    size_t logged(const std::string& service, const std::string& prefix)
    {
        json log;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log?service=" + service, log, error)) << error;
        size_t n = 0;
        for (const json& r : log["requests"])
            if (r["path"].get<std::string>().rfind(prefix, 0) == 0) ++n;
        return n;
    }
    OvSandbox sandbox;
    json info;
};

struct Want {
    std::string status;
    std::string qty;
    uint64_t price;
    size_t offers;
    // Whether the listing paid its fee; the two fee-less listings are kept, but as cancelled.
    bool fee_ok;
};

} // namespace

TEST_F(BookSandbox, SeededBookGivesTheExpectedRows)
{
    std::vector<TovaniListingRow> rows;
    std::vector<std::string> failed;
    std::string err;
    ASSERT_TRUE(tovani_book_load(rows, err, failed)) << err;
    // No candidate post failed to load.
    EXPECT_TRUE(failed.empty());
    // Exactly these eight listings appear, since the row count must match; the forged, badly
    // signed, wrong-key, bad-time and foreign posts add none.
    const std::map<std::string, Want> want = {
        {"l1", {"live", "1", 50000, 1, true}},          {"l2", {"live", "200", 20000, 0, true}},
        {"l3", {"live", "1", 7000, 2, true}},           {"feeless2", {"cancelled", "1", 6, 0, false}},
        {"feeless4", {"cancelled", "1", 7, 0, false}},  {"l11", {"force_cancelled", "1", 100, 0, true}},
        {"l12", {"cancelled", "1", 900, 0, true}},      {"l13", {"expired", "1", 800, 0, true}},
    };
    std::map<std::string, const TovaniListingRow*> by_txid;
    // Pointers into rows, valid as long as rows is not changed.
    for (const auto& r : rows) by_txid[r.txid] = &r;
    EXPECT_EQ(rows.size(), want.size());
    for (const auto& [id, w] : want) {
        auto it = by_txid.find(txid_of(id));
        ASSERT_TRUE(it != by_txid.end()) << id;
        const TovaniListingRow& r = *it->second;
        EXPECT_EQ(r.status, w.status) << id;
        EXPECT_EQ(r.qty, w.qty) << id;
        EXPECT_EQ(r.price_sats, w.price) << id;
        EXPECT_EQ(r.offers.size(), w.offers) << id;
        EXPECT_EQ(r.fee_ok, w.fee_ok) << id;
    }
    const TovaniListingRow& l1 = *by_txid[txid_of("l1")];
    ASSERT_EQ(l1.offers.size(), 1u);
    EXPECT_EQ(l1.offers[0].txid, txid_of("b3")) << "the foreign offer-cancel removed nothing";
    EXPECT_EQ(l1.icon, l1.origin) << "a picture's icon is its origin";
    const TovaniListingRow& l3 = *by_txid[txid_of("l3")];
    EXPECT_EQ(l3.offers[0].txid, txid_of("late")) << "the late-clocked offer replays after its listing";
    const TovaniListingRow& l2 = *by_txid[txid_of("l2")];
    EXPECT_EQ(l2.sym, "SLY") << "token metadata from the 1Sat index";
    // Rows come newest first by ts.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].ts, rows[i].ts);

    // Every candidate was fetched once; the reload fetches no transaction at all.
    const size_t posts = info["book"]["posts"].size();
    // One transaction fetch per seeded post and one architects fetch for the whole load.
    EXPECT_EQ(logged("woc", "/v1/bsv/main/tx/"), posts);
    EXPECT_EQ(logged("home", "/api/paymail/architects"), 1u);
    std::vector<TovaniListingRow> again;
    ASSERT_TRUE(tovani_book_load(again, err, failed)) << err;
    EXPECT_EQ(again.size(), rows.size());
    // The reload is answered from the transaction cache: the count is unchanged, and the home
    // service's tx path is never asked either.
    EXPECT_EQ(logged("woc", "/v1/bsv/main/tx/"), posts) << "the reload fetched a transaction";
    EXPECT_EQ(logged("home", "/qx/tx/"), 0u);
}

TEST_F(BookSandbox, SeededBookGivesTheBuyersHistory)
{
    std::vector<TovaniActivityRow> rows;
    std::string err;
    ASSERT_TRUE(tovani_book_history(rows, err, key_of("bruno"))) << err;
    std::map<std::string, std::string> id_of;
    for (const json& p : info["book"]["posts"]) id_of[p["txid"]] = p["id"];
    std::set<std::string> got, open;
    for (const auto& r : rows) {
        got.insert(id_of[r.txid]);
        if (r.open_offer) open.insert(id_of[r.txid]);
        if (id_of[r.txid] == "f1") {
            EXPECT_EQ(r.side, "buy");
            EXPECT_EQ(r.who, "you");
            EXPECT_EQ(r.counterparty, "sally");
            // From the buyer's side fill f1 reads as a buy of 100 tokens for 10000 sats.
            EXPECT_EQ(r.qty, "100");
            EXPECT_EQ(r.sats, 10000);
        }
    }
    // The buyer's rows cover their own offers and listing and the posts touching them; only b3 is
    // still an open offer.
    EXPECT_EQ(got, (std::set<std::string>{"b1", "f1", "l3", "b2", "late", "l12", "c3", "b3"}));
    EXPECT_EQ(open, (std::set<std::string>{"b3"}));
}
