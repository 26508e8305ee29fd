/*
 * Tests the paymail notice step that runs after a broadcast: receivers wait in a map guarded by
 * ov_kelvo_p2p_mutex, keyed by the P2PKH address of a 20-byte hash, and
 * ov_kelvo_notify_paymail_receivers matches a transaction's outputs against them. The fixture
 * starts a fake HTTP service, scopes the settings to it, and empties the receiver map before and
 * after each test. The tests use the thread counter, the fake's request log and whether any key
 * was derived to show two things. Invalid or non-matching input stops before any key work or
 * thread start. Matches produce signed, compact JSON notices in output order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "chain/address.h"
#include "chain/message.h"
#include "connect_fixture.h"
#include "support/fake_service.h"
#include "wallet/p2p_notice.h"

using nlohmann::json;

namespace {

// 64 lowercase hex digits ("9f" plus 62 'e'), the valid shape that each bad-txid case below breaks
// in one way.
const std::string TXID = "9f" + std::string(62, 'e');
const std::string RAW = "0100000001abcdef";

// Each receiver and its paying output are named by one byte, so expect(0x11, …) and pay(0x11, …)
// refer to the same address.
std::array<uint8_t, 20> hash_of(uint8_t b)
{
    std::array<uint8_t, 20> h{};
    h.fill(b);
    return h;
}

// A match needs both the same hash byte and the same amount as the receiver registered by expect.
TxOutput pay(uint8_t b, int64_t sats)
{
    return {sats, ov_kelvo_p2pkh_script(hash_of(b))};
}

class NoticeTest : public ConnectTest {
protected:
    void SetUp() override
    {
        ConnectTest::SetUp();
        ASSERT_TRUE(fake.start());
        settings = std::make_unique<OvFakeSettingsScope>(fake);
        // Clearing here as well as in TearDown keeps receivers left by an earlier test from
        // matching.
        clear_receivers();
    }
    void TearDown() override
    {
        clear_receivers();
        // Undone in reverse of SetUp: the settings scope goes before the fake it was built from
        // stops.
        settings.reset();
        fake.stop();
        ConnectTest::TearDown();
    }
    static void clear_receivers()
    {
        std::lock_guard<std::mutex> guard(ov_kelvo_p2p_mutex);
        ov_kelvo_p2p_receivers.clear();
    }
    // For example, expect(0x22, 2000, "b") sends the notice to /p2p/b on the fake with reference
    // "ref-b" and sender "sender-b".
    void expect(uint8_t b, int64_t sats, const std::string& name)
    {
        std::lock_guard<std::mutex> guard(ov_kelvo_p2p_mutex);
        ov_kelvo_p2p_receivers[ov_kelvo_address_from_hash160(hash_of(b))] = {
            fake.base() + "/p2p/" + name, "ref-" + name, "sender-" + name, sats};
    }
    // A notified receiver leaves the map, so this count drops by one per matched output.
    size_t pending()
    {
        std::lock_guard<std::mutex> guard(ov_kelvo_p2p_mutex);
        return ov_kelvo_p2p_receivers.size();
    }
    // Notices that reached the fake, waiting for the notice thread up to a limit.
    std::vector<OvFakeRequest> notices(size_t want)
    {
        // The loop returns as soon as want requests have arrived, polling every 2 ms. If the limit
        // passes first, it returns fewer and the caller's size assert fails.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            std::vector<OvFakeRequest> got = fake.requests();
            if (got.size() >= want || std::chrono::steady_clock::now() > limit) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Either a valid cached seed or a held main key counts. Early-exit tests expect false, showing
    // that derivation happens only after a match.
    bool keys_derived()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_seed_cache.seed_valid || !ov_kelvo_main_priv.empty();
    }

    OvFakeService fake;
    std::unique_ptr<OvFakeSettingsScope> settings;
};

} // namespace

TEST_F(NoticeTest, WithNoReceiversNothingIsDerivedStartedOrSent)
{
    bind("w1");  // a wallet that would load and sign
    // The counter is cumulative for the process, so tests compare against a snapshot, not zero.
    const uint64_t threads = ov_kelvo_p2p_threads_started();
    ov_kelvo_notify_paymail_receivers(RAW, TXID, {pay(0x11, 1000), pay(0x22, 2000)});
    EXPECT_FALSE(keys_derived());
    EXPECT_EQ(ov_kelvo_p2p_threads_started(), threads);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(NoticeTest, BadTxidOrEmptyTransactionEndsAtOnce)
{
    bind("w1");
    expect(0x11, 1000, "a");
    const uint64_t threads = ov_kelvo_p2p_threads_started();
    // The "g" case keeps the length at 64 (63 + 1), so only the hex check can reject it. After all
    // four, the one receiver is still pending.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {RAW, TXID.substr(1)},                  // 63 digits
        {RAW, TXID.substr(1) + "g"},            // a letter beyond f
        {RAW, TXID + "0"},                      // 65 digits
        {"", TXID},                             // no transaction
    };
    for (const auto& [raw, txid] : cases) {
        SCOPED_TRACE(txid);
        ov_kelvo_notify_paymail_receivers(raw, txid, {pay(0x11, 1000)});
    }
    EXPECT_FALSE(keys_derived());
    EXPECT_EQ(ov_kelvo_p2p_threads_started(), threads);
    EXPECT_EQ(pending(), 1u);
}

TEST_F(NoticeTest, AmountMustMatchExactly)
{
    bind("w1");
    expect(0x11, 1000, "a");
    const uint64_t threads = ov_kelvo_p2p_threads_started();
    // One satoshi under and one over the expected 1000; neither counts.
    ov_kelvo_notify_paymail_receivers(RAW, TXID, {pay(0x11, 999), pay(0x11, 1001)});
    // A script that holds the key hash but is not exactly P2PKH does not pay the receiver.
    TxOutput longer = pay(0x11, 1000);
    // Adding one byte keeps the hash and amount but breaks the exact script match.
    longer.locking_script.push_back(0x75);
    ov_kelvo_notify_paymail_receivers(RAW, TXID, {longer});
    EXPECT_EQ(ov_kelvo_p2p_threads_started(), threads);
    EXPECT_EQ(pending(), 1u);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(NoticeTest, WalletThatDoesNotLoadSendsNothing)
{
    bind("w4");
    expect(0x11, 1000, "a");
    const uint64_t threads = ov_kelvo_p2p_threads_started();
    ov_kelvo_notify_paymail_receivers(RAW, TXID, {pay(0x11, 1000)});
    EXPECT_EQ(ov_kelvo_p2p_threads_started(), threads);
    EXPECT_EQ(pending(), 1u);
}

TEST_F(NoticeTest, TwoMatchesOneThreadTwoNoticesInOutputOrder)
{
    bind("w1");
    expect(0x11, 1000, "a");
    expect(0x22, 2000, "b");
    expect(0x33, 3000, "c");  // not paid: stays
    const uint64_t threads = ov_kelvo_p2p_threads_started();
    // The middle output has zero value and no key hash. Notices follow output order, b before a,
    // not registration order, and one thread carries both.
    ov_kelvo_notify_paymail_receivers(RAW, TXID, {pay(0x22, 2000), {0, {0x00, 0x6A}}, pay(0x11, 1000)});
    EXPECT_EQ(ov_kelvo_p2p_threads_started(), threads + 1);
    EXPECT_EQ(pending(), 1u);

    const std::vector<OvFakeRequest> got = notices(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, "/p2p/b");
    EXPECT_EQ(got[1].path, "/p2p/a");
    std::string identity;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        identity = ov_kelvo_identity_pub;
    }
    // 66 hex characters, a 33-byte compressed key. It is available here because the match
    // triggered key derivation.
    ASSERT_EQ(identity.size(), 66u);
    const json first = json::parse(got[0].body), second = json::parse(got[1].body);
    EXPECT_EQ(got[0].body, first.dump());  // compact, keys in order
    EXPECT_EQ(first["hex"], RAW);
    EXPECT_EQ(first["reference"], "ref-b");
    EXPECT_EQ(first["metadata"]["sender"], "sender-b");
    EXPECT_EQ(second["reference"], "ref-a");
    EXPECT_EQ(first["metadata"]["pubkey"], identity);
    // The signature covers the TXID, not the receiver, so both notices share it. 88 characters is
    // the base64 length of 65 bytes.
    EXPECT_EQ(first["metadata"]["signature"], second["metadata"]["signature"]);
    const std::string sig = first["metadata"]["signature"];
    EXPECT_EQ(sig.size(), 88u);
    EXPECT_TRUE(ov_verify_message_signature(TXID, identity, sig));

    // Each receiver is told once: the same broadcast again finds nobody waiting.
    ov_kelvo_notify_paymail_receivers(RAW, TXID, {pay(0x22, 2000), pay(0x11, 1000)});
    // No new thread: both receivers were removed by the first notice.
    EXPECT_EQ(ov_kelvo_p2p_threads_started(), threads + 1);
}

// Builds the body directly, with no network. The quote in the reference checks escaping, and keys
// come out sorted at both levels.
TEST(NoticeBody, SortedCompact)
{
    OvKelvoP2pJob job;
    job.raw_hex = "00";
    job.identity_pub = "02ab";
    job.signature = "c2ln";
    const OvKelvoP2pReceiver receiver = {"http://127.0.0.1:1/x", "r\"1", "s", 5};
    EXPECT_EQ(ov_kelvo_p2p_notice_body(job, receiver),
              R"({"hex":"00","metadata":{"pubkey":"02ab","sender":"s","signature":"c2ln"},"reference":"r\"1"})");
}
