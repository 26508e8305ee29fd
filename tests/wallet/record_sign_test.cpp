/*
 * Tests that signing a record fills in the signer's identity fields, time, public key and
 * signature. Verification then checks both the signature and the key the fake home server
 * publishes for the signer's paymail. Each test loads a wallet through the fixture and may publish
 * or withhold an identity document on the fake server. It then signs a fresh sample record and
 * inspects the result. Failure cases pin the exact error text and show which fields the signer had
 * already written when it stopped.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chain/message.h"
#include "home_fixture.h"
#include "support/home_identity_fake.h"
#include "wallet/identity.h"
#include "wallet/record_sign.h"
#include "wallet/record_text.h"
#include "wallet/record_verify.h"
#include "wallet/test_seams.h"

using nlohmann::json;

namespace {

const std::string kOrigin = std::string(64, 'b') + "_0";

// Each call returns a new listing object for handle "ann", so a test may change its copy freely.
json listing_post()
{
    return {{"protocol", "OV-Tovani"}, {"location", "tovani"}, {"type", "tv_list"}, {"handle", "ann"},
            {"origin", kOrigin},       {"kind", "picture"},    {"qty", "1"},        {"price_sats", 250000},
            {"note", "first"}};
}

class RecordSignTest : public HomeLoadTest {
protected:
    // The signer is expected to put exactly this fixture key in the record's "pubkey".
    std::string identity_pub() const { return zt_fixture_key(OV_KELVO_IDENTITY_PATH).pub; }
    void publish_identity(const std::string& handle)
    {
        // Publishes a document holding that key on the fake server for handle@domain, which is
        // what the identity check compares against.
        home_identity_publish(fake, handle, domain, {{"pubkey", identity_pub()}});
    }
    std::string pki_error() const
    {
        // One error text covers both a server that cannot be reached and a server holding another
        // key; it is built from the configured home host.
        return "identity signature did not verify against " + ov_settings()->home_host + " PKI";
    }
};

} // namespace

TEST_F(RecordSignTest, MarketplacePostSignsAndVerifiesAgainstTheHomeServer)
{
    // The alias is given as "Ann", yet actor and handle come out as "ann", so the signer lowers
    // its case.
    load_hd({{"paymail", "Ann"}});
    publish_identity("ann");
    json post = listing_post();
    // Starts non-empty so the test shows that a successful sign clears the error.
    std::string error = "stale";
    ASSERT_TRUE(ov_record_sign(post, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(post["actor"], "ann");
    EXPECT_EQ(post["paymail"], "ann@" + domain);
    EXPECT_EQ(post["handle"], "ann");
    // The signer stamps the current time; 60 seconds of slack covers a slow run.
    EXPECT_GE(post["ts"].get<int64_t>(), static_cast<int64_t>(std::time(nullptr)) - 60);
    EXPECT_EQ(post["pubkey"], identity_pub());
    EXPECT_EQ(post["sig"].get<std::string>().size(), 88u);
    EXPECT_TRUE(ov_record_verify(post));
    EXPECT_GE(home_identity_request_count(fake), 1u);

    // Changing actor or type after signing must break verification, so both are part of what is
    // checked.
    for (const char* field : {"actor", "type"}) {
        json tampered = post;
        tampered[field] = "bob";
        EXPECT_FALSE(ov_record_verify(tampered)) << field;
    }
    json later = post;
    // Moving ts by a single second also breaks it, so the time is covered too.
    later["ts"] = post["ts"].get<int64_t>() + 1;
    EXPECT_FALSE(ov_record_verify(later));
}

TEST_F(RecordSignTest, HomeServerDownGivesThePkiError)
{
    load_hd({{"paymail", "ann"}});
    fake.stop();
    json post = listing_post();
    std::string error;
    EXPECT_FALSE(ov_record_sign(post, error));
    EXPECT_EQ(error, pki_error());
    // The signature itself is good; only the identity-key match could not be made.
    ASSERT_TRUE(post.contains("sig"));
    EXPECT_TRUE(ov_verify_message_signature(ov_record_canonical_message(post), post["pubkey"].get<std::string>(),
                                            post["sig"].get<std::string>()));
}

TEST_F(RecordSignTest, KeyPublishedForAnotherIdentityIsNotVerified)
{
    load_hd({{"paymail", "ann"}});
    // The published document holds the key from another fixture path, so signing succeeds locally
    // but the key match fails with the same error as an outage.
    home_identity_publish(fake, "ann", domain, {{"pubkey", zt_fixture_key(OV_KELVO_VB_PATH).pub}});
    json post = listing_post();
    std::string error;
    EXPECT_FALSE(ov_record_sign(post, error));
    EXPECT_EQ(error, pki_error());
}

TEST_F(RecordSignTest, NoWalletLeavesTheRecordUnchanged)
{
    {
        // Clearing the held wallet id under the shared state lock leaves the test with no
        // connected wallet.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id.clear();
    }
    // A listing, a button record and an OV-Pexmar offer must each fail the same way and come back
    // unchanged.
    const std::vector<json> records = {listing_post(),
                                       {{"type", "z_button"}, {"origin", "o"}, {"path", "/"}, {"nonce", "n"}},
                                       {{"protocol", "OV-Pexmar"}, {"type", "nt_offer"}}};
    for (const json& original : records) {
        json record = original;
        std::string error;
        EXPECT_FALSE(ov_record_sign(record, error));
        EXPECT_EQ(error, "Connect Kelvo");
        EXPECT_EQ(record, original);
    }
    json not_object = json::array();
    std::string error;
    EXPECT_FALSE(ov_record_sign(not_object, error));
    EXPECT_EQ(not_object, json::array());
}

TEST_F(RecordSignTest, NumericTimeIsKeptOtherTimesReplaced)
{
    load_hd({{"paymail", "ann"}});
    publish_identity("ann");
    struct Case {
        const char* name;
        json ts;
        bool kept;
    };
    // Integer and fractional times are kept as given, while a text "17" or a missing ts is
    // replaced by the current time, well past 1e9 seconds. A null ts in the table marks the absent
    // case, so that case skips the assignment.
    const std::vector<Case> cases = {
        {"integer", 17, true}, {"float", 17.5, true}, {"text", "17", false}, {"absent", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json post = listing_post();
        if (!c.ts.is_null()) post["ts"] = c.ts;
        std::string error;
        ASSERT_TRUE(ov_record_sign(post, error)) << error;
        if (c.kept) EXPECT_EQ(post["ts"], c.ts);
        else EXPECT_GT(post["ts"].get<int64_t>(), 1'000'000'000);
    }
}

TEST_F(RecordSignTest, ButtonRecordDropsEverythingButItsGateFields)
{
    load_hd({{"paymail", "ann"}});
    publish_identity("ann");
    // The caller's own handle, actor, paymail, ts, pubkey and sig are all overwritten or removed.
    json button = {{"type", "z_button"}, {"handle", "bob"},     {"origin", "https://site.example"},
                   {"path", "/buy"},     {"nonce", "n-1"},      {"message", "pay"},
                   {"protocol", "OV-Tovani"}, {"location", "tovani"}, {"channel", "c"},
                   {"site_addr", "1Site"}, {"site_sats", 5},    {"fee_addr", "1Fee"},
                   {"fee_sats", 1},      {"actor", "bob"},      {"paymail", "bob@x"},
                   {"ts", 9},            {"pubkey", "00"},      {"sig", "old"}};
    std::string error;
    ASSERT_TRUE(ov_record_sign(button, error)) << error;
    // Every field outside the button's gate set is dropped, ts included, so a button record is
    // signed without a time.
    for (const char* key :
         {"protocol", "location", "channel", "site_addr", "site_sats", "fee_addr", "fee_sats", "actor", "paymail", "ts"})
        EXPECT_FALSE(button.contains(key)) << key;
    EXPECT_EQ(button["handle"], "ann");
    EXPECT_EQ(button["pubkey"], identity_pub());
    EXPECT_TRUE(ov_record_verify(button));
}

TEST_F(RecordSignTest, PexmarRecordWithoutPaymailStandsOnItsSignature)
{
    load_hd();  // no alias in the file and no local label: no handle
    // With the server stopped, success shows this path makes no lookup.
    fake.stop();
    json offer = {{"protocol", "OV-Pexmar"}, {"type", "nt_offer"}, {"paymail", "old@x"}, {"amount", "5"}};
    std::string error;
    ASSERT_TRUE(ov_record_sign(offer, error)) << error;
    // With no handle, the signer puts the address of the key at zt_bip44(1, 0, 0) into handle,
    // actor and pay_addr.
    const std::string address = zt_fixture_key(zt_bip44(1, 0, 0)).address;
    EXPECT_EQ(offer["location"], "pexmar");
    EXPECT_EQ(offer["handle"], address);
    EXPECT_EQ(offer["actor"], address);
    EXPECT_EQ(offer["pay_addr"], address);
    // A paymail supplied by the caller is removed when the wallet has none.
    EXPECT_FALSE(offer.contains("paymail"));
    EXPECT_TRUE(ov_record_verify(offer));
}

TEST_F(RecordSignTest, PexmarRecordWithPaymailNeedsThePublishedKey)
{
    load_hd({{"paymail", "ann"}});
    publish_identity("ann");
    json offer = {{"protocol", "OV-Pexmar"}, {"type", "nt_offer"}};
    std::string error;
    ASSERT_TRUE(ov_record_sign(offer, error)) << error;
    EXPECT_EQ(offer["paymail"], "ann@" + domain);
    EXPECT_EQ(offer["handle"], "ann");

    // Cleared so the second sign looks the key up again and meets the 404 answer.
    ov_identity_cache_clear_for_test();
    home_identity_answer(fake, "ann", domain, ov_fake_text(404, "{}"));
    json again = {{"protocol", "OV-Pexmar"}, {"type", "nt_offer"}};
    EXPECT_FALSE(ov_record_sign(again, error));
    // With a paymail, an OV-Pexmar record fails under its own error text, not the general PKI one.
    EXPECT_EQ(error, "Pexmar signature did not verify");
}

TEST_F(RecordSignTest, SingleKeyWalletCannotSign)
{
    // A wallet file with a single private key field is refused with its own error.
    write_wallet({{"priv", "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d"}, {"paymail", "ann"}});
    json post = listing_post();
    std::string error;
    EXPECT_FALSE(ov_record_sign(post, error));
    EXPECT_EQ(error, "Kelvo HD wallet not connected");
    EXPECT_EQ(post["actor"], "ann");  // written before the signing step
    // No signature is added, even though identity fields were already written.
    EXPECT_FALSE(post.contains("sig"));
}
