// Gathering the book from fake services: the QX pager's stops, the oracle's WhatsOnChain lists,
// the 400 cap, the QX copy of a one-output answer, the acceptance drops, the digest rules,
// failed fetches, unsafe input kept out of requests, the transaction cache and the fetch threads.
#include "support/fake_clock.h"
#include "tovani/book_accept.h"
#include "tovani/book_gather.h"
#include "tovani/book_fixture.h"
#include "tovani/post_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace {

// Base time of every case. SetUp puts the fake clock at T + 100, so "now" in the cases below is T
// + 100.
const int64_t T = 1700000000;

// Sixty-four zero-padded lowercase hex digits. For example, txid_n(255) is 62 zeros followed by
// "ff". Distinct i give distinct, well-formed txids.
std::string txid_n(int i)
{
    char buf[65];
    std::snprintf(buf, sizeof buf, "%064x", i);
    return buf;
}

std::string upper_hex(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Consecutive txids starting at first. For example, txids_from(5000, 5) is txid_n(5000) through
// txid_n(5004), which shares none with txids_from(0, 1999).
std::vector<std::string> txids_from(int first, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(txid_n(first + i));
    return out;
}

// A complete listing. The note varies the content of posts that share a key and a time, and exp T
// + 1000 lies after the clock's T + 100.
json list_payload(const std::string& note = "n")
{
    return {{"type", "tv_list"}, {"origin", std::string(64, 'a') + "_0"}, {"kind", "picture"},
            {"utxo", std::string(64, 'b') + "_0"}, {"qty", "1"}, {"price_sats", 5000}, {"note", note},
            {"exp", T + 1000}, {"pay_addr", "1Pay"}, {"ord_addr", "1Ord"}};
}

// A signed listing with one member changed afterwards.
json changed(const char* key, const json& value)
{
    // The change comes after book_sign, so the digest in "enc_pub" and the signature still cover
    // the old value.
    json p = book_sign(list_payload(), seller(), T);
    p[key] = value;
    return p;
}

// A signed cancel whose listing was changed afterwards.
json moved_cancel()
{
    // Signed for txid_n(1), then pointed at txid_n(2).
    json p = book_sign({{"type", "tv_cancel"}, {"listing", txid_n(1)}}, seller(), T);
    p["listing"] = txid_n(2);
    return p;
}

class BookGather : public BookFakeTest {
protected:
    void SetUp() override
    {
        BookFakeTest::SetUp();
        FakeUnixClock::now = T + 100;
    }
    void qx_page(int offset, const json& doc)
    {
        // Each page is its own route, told apart by the offset in the query.
        fake.set_default(ov_fake_route("GET", "/qx/oracle/tovani/txids", "limit=2000&offset=" + std::to_string(offset)),
                         ov_fake_json(doc));
    }
    // Counts requests to the pager path, whatever their query.
    size_t qx_pages() const { return fake.requests_to("GET", "/qx/oracle/tovani/txids").size(); }
    std::string oracle_path(const std::string& list) const
    {
        return woc_path("/address/" + ov_settings()->book_oracle_address + list);
    }
    // Serves a signed post and answers its txid.
    std::string publish(const json& payload, const BookKey& key, int64_t ts, int salt, bool bind = true)
    {
        // Always paid with the house fee. Different salts give the same payload different txids.
        BookTx tx = post_tx(book_sign(payload, key, ts, bind), salt, true);
        serve(tx);
        return tx.txid;
    }
    FakeUnixClock clock;
};

} // namespace

// Each case lists the pages served at offsets 0, 2000, and so on, with the txids expected and the
// pages expected to be asked. A full page of 2,000 leads to a second page; that page adds nothing
// new, so paging stops after 2 requests. A page of 1,999 ends paging after one request, even
// though a second page is routed.
TEST_F(BookGather, PagerStops)
{
    struct Case {
        const char* name;
        std::vector<json> pages;  // at offsets 0, 2000, ...
        size_t txids;
        size_t asked;
    };
    const std::vector<Case> cases = {
        {"a page of 2,000 all known", {{{"txids", txids_from(0, 2000)}}, {{"txids", txids_from(0, 2000)}}}, 2000, 2},
        {"a page of 1,999 new", {{{"txids", txids_from(0, 1999)}}, {{"txids", txids_from(5000, 5)}}}, 1999, 1},
        {"an empty index", {{{"txids", json::array()}}}, 0, 1},
    };
    for (const auto& c : cases) {
        // Routes and the request log are cleared per case, so qx_pages counts only this case.
        fake.clear_routes();
        fake.clear_log();
        for (size_t i = 0; i < c.pages.size(); ++i) qx_page(static_cast<int>(i) * 2000, c.pages[i]);
        std::vector<std::string> txids;
        std::string err;
        EXPECT_TRUE(tovani_qx_book_txids(txids, err)) << c.name;
        EXPECT_EQ(txids.size(), c.txids) << c.name;
        EXPECT_EQ(qx_pages(), c.asked) << c.name;
    }
}

TEST_F(BookGather, PagerReadsAtMostTenPages)
{
    // Eleven full pages of new txids. Ten are read, 10 × 2000 = 20,000, and the page at offset
    // 20,000 is never asked for.
    for (int page = 0; page < 11; ++page) qx_page(page * 2000, {{"txids", txids_from(page * 2000, 2000)}});
    std::vector<std::string> txids;
    std::string err;
    EXPECT_TRUE(tovani_qx_book_txids(txids, err));
    EXPECT_EQ(txids.size(), 20000u);
    EXPECT_EQ(qx_pages(), 10u) << "offset 18,000 is the last page read";
}

TEST_F(BookGather, MalformedSecondPageKeepsTheFirstAndAsksEveryOracleList)
{
    qx_page(0, {{"txids", txids_from(0, 2000)}});
    // The second page has no "txids" member. The call fails with this error, but the 2,000 txids
    // of the first page remain.
    qx_page(2000, {{"rows", 1}});
    std::vector<std::string> txids;
    std::string err;
    EXPECT_FALSE(tovani_qx_book_txids(txids, err));
    EXPECT_EQ(err, "QX tovani returned no txids");
    EXPECT_EQ(txids.size(), 2000u);
    // Three lists answer 500 and /history answers one new txid. With false, each of the four lists
    // is still asked once and the call returns true. Nothing is added, because 2,000 already
    // exceeds the 400 cap.
    for (const char* list : {"/unconfirmed/history", "/unspent", "/confirmed/history"})
        fake.set_default(ov_fake_route("GET", oracle_path(list)), ov_fake_text(500, "down"));
    fake.set_default(ov_fake_route("GET", oracle_path("/history")), ov_fake_json(json::array({txid_n(90000)})));
    EXPECT_TRUE(tovani_woc_oracle_history(txids, false));
    EXPECT_EQ(txids.size(), 2000u) << "the list already holds 400 or more";
    for (const char* list : {"/unconfirmed/history", "/unspent", "/confirmed/history", "/history"})
        EXPECT_EQ(fake.requests_to("GET", oracle_path(list)).size(), 1u) << list;
}

TEST_F(BookGather, FailedFirstPageAsksAllFourListsAndReportsFailedFetches)
{
    // The first QX page fails, so the txids come from the oracle's four WhatsOnChain lists.
    fake.set_default(ov_fake_route("GET", "/qx/oracle/tovani/txids", "limit=2000&offset=0"), ov_fake_text(503, ""));
    fake.set_default(ov_fake_route("GET", oracle_path("/unconfirmed/history")),
                     ov_fake_json({{"result", {{{"tx_hash", txid_n(1)}}, {{"txid", txid_n(2)}}}}}));
    // The unconfirmed list is an object with "result" entries keyed "tx_hash" or "txid". /history
    // holds an upper-case txid, a repeat of txid_n(1), a short string and a number. The expected
    // failed list has the three distinct txids in lowercase; none is served, so no posts result.
    fake.set_default(ov_fake_route("GET", oracle_path("/history")),
                     ov_fake_json(json::array({upper_hex(txid_n(3)), txid_n(1), "short", 5})));
    std::vector<TovaniBookPost> posts;
    std::vector<std::string> failed;
    std::string err;
    ASSERT_TRUE(tovani_book_fetch_posts(posts, err, failed)) << err;
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(failed, (std::vector<std::string>{txid_n(1), txid_n(2), txid_n(3)}));
    for (const char* list : {"/unconfirmed/history", "/unspent", "/confirmed/history", "/history"})
        EXPECT_EQ(fake.requests_to("GET", oracle_path(list)).size(), 1u) << list;

    // With no oracle routes, the same QX failure makes the whole fetch fail with this message.
    fake.clear_routes();
    fake.set_default(ov_fake_route("GET", "/qx/oracle/tovani/txids", "limit=2000&offset=0"), ov_fake_text(503, ""));
    EXPECT_FALSE(tovani_book_fetch_posts(posts, err, failed));
    EXPECT_EQ(err, "QX tovani txids failed");
}

TEST_F(BookGather, TheFourHundredCapCountsQx)
{
    // 399 txids from QX plus three from the unconfirmed history: only txid_n(1000) is added,
    // bringing the total to exactly 400, and no later list is asked.
    list_on_qx(txids_from(0, 399));
    fake.set_default(ov_fake_route("GET", oracle_path("/unconfirmed/history")),
                     ov_fake_json(json::array({txid_n(1000), txid_n(1001), txid_n(1002)})));
    std::vector<std::string> txids;
    std::string err;
    ASSERT_TRUE(tovani_qx_book_txids(txids, err));
    tovani_woc_oracle_history(txids, true);
    EXPECT_EQ(txids.size(), 400u);
    EXPECT_EQ(txids.back(), txid_n(1000));
    EXPECT_EQ(fake.requests_to("GET", oracle_path("/unspent")).size(), 0u) << "stopped once 400 were held";
}

TEST_F(BookGather, OneOutputAnswerReplacedByTheQxCopy)
{
    // The WhatsOnChain answer keeps only the first output and drops "hex". The gathered post has
    // all three outputs and a bound digest, so the fetch used the /qx/tx copy instead.
    BookTx tx = post_tx(book_sign(list_payload(), seller(), T), 1, true);
    json one = tx.doc;
    one.erase("hex");
    one["vout"] = json::array({tx.doc["vout"][0]});
    fake.set_default(ov_fake_route("GET", woc_path("/tx/" + tx.txid)), ov_fake_json(one));
    fake.set_default(ov_fake_route("GET", "/qx/tx/" + tx.txid), ov_fake_json(tx.doc));
    list_on_qx({tx.txid});
    std::vector<TovaniBookPost> posts;
    std::string err;
    ASSERT_TRUE(tovani_book_fetch_posts(posts, err));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(tovani_vout_count(posts[0].tx), 3u);
    EXPECT_TRUE(posts[0].digest_bound);
}

TEST_F(BookGather, AcceptanceDrops)
{
    // The signature is taken from another payload signed one second later.
    json bad_sig = book_sign(list_payload("bad sig"), seller(), T);
    bad_sig["sig"] = book_sign(list_payload("other"), seller(), T + 1)["sig"];
    // Signed by stranger, then relabelled as the seller with a freshly computed digest. Its pubkey
    // is not the key the seller has published.
    json wrong_key = book_sign(list_payload("wrong key"), stranger(), T);
    wrong_key["handle"] = seller().handle;
    wrong_key["actor"] = seller().handle;
    wrong_key["paymail"] = seller().handle + "@" + ov_settings()->paymail_domain;
    wrong_key["enc_pub"] = tovani_post_digest(wrong_key);
    struct Case {
        const char* name;
        json payload;
        bool accepted;
    };
    // With now at T + 100, a time 2 hours ahead is accepted and one 3 hours ahead is not, so the
    // limit lies between the two. A digest-less post is accepted.
    const Case cases[] = {
        {"valid", book_sign(list_payload(), seller(), T), true},
        {"bad signature", bad_sig, false},
        {"wrong published key", wrong_key, false},
        {"ts 0", book_sign(list_payload(), seller(), 0), false},
        {"ts now + 3 h", book_sign(list_payload(), seller(), T + 100 + 3 * 3600), false},
        {"ts now + 2 h", book_sign(list_payload(), seller(), T + 100 + 2 * 3600), true},
        {"price changed after signing", changed("price_sats", 1), false},
        {"pay_addr changed after signing", changed("pay_addr", "1X"), false},
        {"cancel moved to another listing", moved_cancel(), false},
        {"legacy post without a digest", book_sign(list_payload(), seller(), T, false), true},
    };
    // A new salt per case gives each case its own transaction and txid.
    int salt = 100;
    for (const auto& c : cases) {
        BookTx tx = post_tx(c.payload, salt++, true);
        TovaniBookPost post;
        EXPECT_EQ(tovani_accept_post(tx.txid, tx.doc, FakeUnixClock::now, post), c.accepted) << c.name;
    }
}

TEST_F(BookGather, OfferOfMoreThanFiftyInputsLeavesTheReplay)
{
    // The offer transaction carries 50, 51 or 501 inputs. Only 50 passes. The post pays no house
    // fee, and the salt is the input count.
    for (size_t inputs : {size_t(50), size_t(51), size_t(501)}) {
        std::vector<TxInput> ins(inputs);
        for (size_t i = 0; i < inputs; ++i) ins[i].txid = txid_n(static_cast<int>(i) + 1);
        OvBytes offer = ov_kelvo_serialize_tx(ins, {{1, {0x51}}}, false);
        json p = {{"type", "tv_buy"}, {"listing", txid_n(7)}, {"qty", "1"}, {"pay_sats", 5},
                  {"buyer_ord", "1Ord"}, {"offer", ov_kelvo_hex_encode(offer)}};
        BookTx tx = post_tx(book_sign(p, buyer(), T), static_cast<int>(inputs), false);
        TovaniBookPost post;
        EXPECT_EQ(tovani_accept_post(tx.txid, tx.doc, FakeUnixClock::now, post), inputs == 50) << inputs;
    }
}

TEST_F(BookGather, ForgedCopiesAndLegacyPairsAreDropped)
{
    // The genuine listing and a copy of its signed payload with the price changed, carried by a
    // second transaction. The changed price no longer matches the digest, so only the genuine one
    // stands.
    json original = book_sign(list_payload(), seller(), T);
    std::string genuine = publish(list_payload(), seller(), T, 1);
    // The same signed post copied into another transaction with a new price.
    json forged = original;
    forged["price_sats"] = 1;
    BookTx copy = post_tx(forged, 2, true);
    serve(copy);
    // Two digest-less posts of one key, type and time with different trade fields.
    std::string legacy_a = publish(list_payload("a"), buyer(), T + 5, 3, false);
    std::string legacy_b = publish(list_payload("b"), buyer(), T + 5, 4, false);
    // Digest-less twins with the same fields stand.
    std::string twin_a = publish(list_payload("t"), stranger(), T + 6, 5, false);
    BookTx twin_b = post_tx(book_sign(list_payload("t"), stranger(), T + 6, false), 6, true);
    serve(twin_b);
    list_on_qx({genuine, copy.txid, legacy_a, legacy_b, twin_a, twin_b.txid});
    std::vector<TovaniBookPost> posts;
    std::string err;
    ASSERT_TRUE(tovani_book_fetch_posts(posts, err));
    std::set<std::string> got;
    for (const auto& p : posts) got.insert(p.txid);
    EXPECT_EQ(got, (std::set<std::string>{genuine, twin_a, twin_b.txid}));
}

TEST_F(BookGather, ReplayedCopiesOfASignedPostCountOnce)
{
    // A listing, an offer naming it, and verbatim copies of the listing paid by someone else:
    // the copy the offer names stands. Of two copies of an unnamed post, the lower txid stands.
    const json listing = book_sign(list_payload(), seller(), T);
    std::vector<BookTx> listings;
    // Three transactions carry the same signed listing, sorted by txid. The offer names the middle
    // one, so neither a lowest-txid nor a highest-txid rule alone would pick it.
    for (int salt = 1; salt <= 3; ++salt) listings.push_back(post_tx(listing, salt, true));
    std::sort(listings.begin(), listings.end(), [](const BookTx& a, const BookTx& b) { return a.txid < b.txid; });
    const std::string named = listings[1].txid;  // neither the lowest nor the highest
    for (const BookTx& tx : listings) serve(tx);
    const std::string buy = publish({{"type", "tv_buy"}, {"listing", named}, {"qty", "1"}, {"pay_sats", 5000},
                                     {"buyer_ord", "1B"}, {"offer", "00"}},
                                    buyer(), T + 1, 7);
    const json cancel = book_sign({{"type", "tv_cancel"}, {"listing", txid_n(9)}}, stranger(), T + 2);
    // Two copies of a cancel that no post names: only the lower txid stands.
    BookTx cancel_a = post_tx(cancel, 8, true), cancel_b = post_tx(cancel, 9, true);
    serve(cancel_a);
    serve(cancel_b);
    list_on_qx({listings[0].txid, listings[1].txid, listings[2].txid, buy, cancel_a.txid, cancel_b.txid});
    std::vector<TovaniBookPost> posts;
    std::string err;
    ASSERT_TRUE(tovani_book_fetch_posts(posts, err));
    std::set<std::string> got;
    for (const auto& p : posts) got.insert(p.txid);
    EXPECT_EQ(got, (std::set<std::string>{named, buy, std::min(cancel_a.txid, cancel_b.txid)}));
}

TEST_F(BookGather, UnsafeTxidsNeverReachARequest)
{
    // Path traversal, a non-hex character, 63 characters, and a query suffix. None is fetched, and
    // none counts as failed.
    list_on_qx({"../../../_sandbox/shutdown" + std::string(40, 'a'), std::string(64, 'g'), std::string(63, 'a'),
                std::string(64, 'a') + "?x=1"});
    std::vector<TovaniBookPost> posts;
    std::vector<std::string> failed;
    std::string err;
    ASSERT_TRUE(tovani_book_fetch_posts(posts, err, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(count_prefix(woc_path("/tx/")), 0u);
    EXPECT_EQ(count_prefix("/qx/tx/"), 0u);
    json tx;
    // Sixty-four characters starting with "../" are refused without any request.
    EXPECT_FALSE(tovani_fetch_tx_json("../" + std::string(61, 'a'), tx));
    // Every QX entry is rejected, so the total is the pager's requests plus two oracle lists.
    EXPECT_EQ(fake.requests().size(), qx_pages() + 2) << "only the pager and the two oracle lists were asked";
}

TEST_F(BookGather, ReloadFetchesNoTransactionAndForgedHexIsNotCached)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(publish(list_payload("p" + std::to_string(i)), seller(), T + i, 10 + i));
    // One answer whose "hex" is not its transaction: used this time, never cached.
    BookTx odd = post_tx(book_sign(list_payload("odd"), seller(), T + 9), 30, true);
    json lying = odd.doc;
    // The answer's "hex" is another transaction's. The post is still gathered, making 7, but only
    // the 6 honest answers are cached.
    lying["hex"] = ov_kelvo_hex_encode(post_tx(book_sign(list_payload("x"), seller(), T), 31, true).raw);
    fake.set_default(ov_fake_route("GET", woc_path("/tx/" + odd.txid)), ov_fake_json(lying));
    ids.push_back(odd.txid);
    list_on_qx(ids);
    std::vector<TovaniBookPost> first, second;
    std::string err;
    ASSERT_TRUE(tovani_book_fetch_posts(first, err));
    EXPECT_EQ(first.size(), 7u);
    EXPECT_EQ(tovani_tx_cache_size_for_test(), 6u);
    fake.clear_log();
    ASSERT_TRUE(tovani_book_fetch_posts(second, err));
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].txid, first[i].txid);
    // The second fetch gives the same txids in the same order and asks WhatsOnChain again only for
    // the uncached answer.
    EXPECT_EQ(count_prefix(woc_path("/tx/")), 1u) << "only the uncached answer is asked again";

    // The author's published key is still asked for: once it changes, cached posts fall too.
    home_identity_publish(fake, seller().handle, ov_settings()->paymail_domain, {{"pubkey", stranger().pub}});
    ov_identity_cache_clear_for_test();
    ASSERT_TRUE(tovani_book_fetch_posts(second, err));
    EXPECT_TRUE(second.empty());
}

TEST_F(BookGather, FiftyPostsOnEightThreadsGiveOneOrder)
{
    std::vector<std::string> ids;
    // Fifty posts over seven timestamps, T to T + 6, so many share a ts and the txid decides their
    // order.
    for (int i = 0; i < 50; ++i)
        ids.push_back(publish(list_payload("p" + std::to_string(i)), seller(), T + i % 7, 200 + i));
    list_on_qx(ids);
    std::vector<std::string> order;
    for (int run = 0; run < 3; ++run) {
        // The cache is emptied each run so every run fetches again. All three runs must keep the
        // (ts, txid) order and match the first run exactly.
        tovani_tx_cache_clear_for_test();
        std::vector<TovaniBookPost> posts;
        std::string err;
        ASSERT_TRUE(tovani_book_fetch_posts(posts, err));
        ASSERT_EQ(posts.size(), 50u);
        std::vector<std::string> now;
        for (const auto& p : posts) now.push_back(p.txid);
        for (size_t i = 1; i < posts.size(); ++i) {
            const TovaniBookPost& a = posts[i - 1];
            const TovaniBookPost& b = posts[i];
            EXPECT_TRUE(a.ts < b.ts || (a.ts == b.ts && a.txid < b.txid));
        }
        if (run == 0) order = now;
        EXPECT_EQ(now, order);
    }
}

TEST_F(BookGather, ReplayOrderPutsAnOfferAfterItsListing)
{
    auto post = [](const std::string& txid, const std::string& type, int64_t ts, const std::string& listing) {
        TovaniBookPost p;
        p.txid = txid;
        p.ts = ts;
        p.payload = {{"type", type}, {"listing", listing}};
        return p;
    };
    // By (ts, txid) alone the order would be 3, 1, 2, 9. The expected 3, 9, 1, 2 moves both posts
    // naming txid_n(9) after it, the buy ahead of the cancel. The buy naming unknown txid_n(77)
    // keeps its place by time.
    std::vector<TovaniBookPost> posts = {
        post(txid_n(1), "tv_buy", T - 50, txid_n(9)),
        post(txid_n(9), "tv_list", T, ""),
        post(txid_n(2), "tv_cancel", T, txid_n(9)),
        post(txid_n(3), "tv_buy", T - 99, txid_n(77)),
    };
    tovani_sort_book_posts(posts);
    std::vector<std::string> got;
    for (const auto& p : posts) got.push_back(p.txid);
    EXPECT_EQ(got, (std::vector<std::string>{txid_n(3), txid_n(9), txid_n(1), txid_n(2)}));
}
