/*
 * Verifies records signed elsewhere against a fake home server publishing the identity documents
 * named in a shared case file. The fixture loads the file once and publishes its documents before
 * each test. It clears the identity cache around each test so no lookup carries over. Tests
 * compare each case's canonical text and verdict, and count server requests to show which refusals
 * come before any lookup. They contrast full verification with the channel-post check that skips
 * the identity match, and repeat the matrix from eight threads.
 */
#include "wallet/record_verify.h"

#include "base/settings.h"
#include "support/fake_fixture.h"
#include "support/home_identity_fake.h"
#include "support/test_data.h"
#include "wallet/identity_lookup.h"
#include "wallet/record_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

// Records signed outside this code base (python3-ecdsa and @bsv/sdk), with the text each
// one signs and whether it must verify; tools/fixtures/make_record_fixtures.py writes it.
const nlohmann::json& fixture()
{
    // Parsing with exceptions off turns a broken file into a discarded value, which SetUp's object
    // check then reports.
    static const nlohmann::json doc = [] {
        std::ifstream in(ov_test_data_path("record_verify_cases.json"), std::ios::binary);
        return nlohmann::json::parse(in, nullptr, false);
    }();
    return doc;
}

const nlohmann::json& case_named(const std::string& name)
{
    // Searches the cases by name in order; an unknown name records a failure and returns a static
    // null value.
    for (const auto& c : fixture().at("cases"))
        if (c.at("name") == name) return c;
    static const nlohmann::json none;
    ADD_FAILURE() << "no fixture case " << name;
    return none;
}

class RecordVerify : public OvFakeTest {
protected:
    void SetUp() override
    {
        OvFakeTest::SetUp();
        ASSERT_TRUE(fixture().is_object());
        // The case file is tied to one paymail domain, which must equal the configured one.
        ASSERT_EQ(ov_settings().paymail_domain, fixture().at("domain"));
        for (const auto& [handle, document] : fixture().at("published").items())
            home_identity_publish(fake, handle, fixture().at("domain"), document);
        ov_identity_cache_clear_for_test();
    }
    void TearDown() override
    {
        ov_identity_cache_clear_for_test();
        OvFakeTest::TearDown();
    }
};

} // namespace

TEST_F(RecordVerify, Matrix)
{
    const auto& cases = fixture().at("cases");
    ASSERT_GT(cases.size(), 40u);
    for (const auto& c : cases) {
        const std::string name = c.at("name");
        // The generator renders the canonical text on its own; both renderings must agree.
        EXPECT_EQ(ov_record_canonical_message(c.at("record")), c.at("text").get<std::string>()) << name;
        EXPECT_EQ(ov_record_verify(c.at("record")), c.at("verifies").get<bool>()) << name;
    }
}

TEST_F(RecordVerify, HandlesOutsideTheLabelFormSendNoRequest)
{
    for (const char* name : {"actor that is not a label is refused", "actor with a space is refused"}) {
        const nlohmann::json& record = case_named(name).at("record");
        EXPECT_TRUE(ov_record_verify_channel_post(record)) << name << ": only the identity match refuses it";
        EXPECT_FALSE(ov_record_verify(record)) << name;
    }
    // No request at all, so actors outside the label form are refused before any lookup.
    EXPECT_EQ(home_identity_request_count(fake), 0u);
}

TEST_F(RecordVerify, ForeignPaymailOfTheActorSendsNoRequest)
{
    EXPECT_FALSE(ov_record_verify(case_named("post naming the actor on a foreign paymail domain").at("record")));
    EXPECT_FALSE(ov_record_verify(case_named("Pexmar with the actor's name on a foreign domain").at("record")));
    // An actor named on a foreign domain is likewise refused without asking the server.
    EXPECT_EQ(home_identity_request_count(fake), 0u);
}

TEST_F(RecordVerify, PexmarWithoutPaymailNeedsNoServer)
{
    fake.stop();
    EXPECT_TRUE(ov_record_verify(case_named("Pexmar without paymail stands on its signature").at("record")));
}

TEST_F(RecordVerify, HomeServerDownFailsOrdinaryAndGateRecords)
{
    fake.stop();  // the port is closed now: every lookup fails
    const nlohmann::json& post = case_named("valid marketplace post").at("record");
    // The signature alone holds, yet full verification needs the lookup and so fails.
    EXPECT_TRUE(ov_record_verify_channel_post(post));
    EXPECT_FALSE(ov_record_verify(post));
    // Gate records and OV-Pexmar records carrying a paymail depend on the server too.
    EXPECT_FALSE(ov_record_verify(case_named("gate record without ts").at("record")));
    EXPECT_FALSE(ov_record_verify(case_named("Pexmar with paymail signed by the actor's key").at("record")));
}

TEST_F(RecordVerify, ChannelPostSkipsOnlyTheIdentityMatch)
{
    // A wrong key passes here because this check skips the identity match, while a changed enc_pub
    // or an actor differing from its handle still fails it.
    EXPECT_TRUE(ov_record_verify_channel_post(case_named("post signed by a key that is not the actor's").at("record")));
    EXPECT_FALSE(ov_record_verify_channel_post(case_named("enc_pub changed after signing").at("record")));
    EXPECT_FALSE(ov_record_verify_channel_post(case_named("message whose actor is not its handle").at("record")));
    EXPECT_FALSE(ov_record_verify_channel_post(nlohmann::json::array()));
}

TEST_F(RecordVerify, NonObjectsAreFalse)
{
    for (const nlohmann::json& v : {nlohmann::json(), nlohmann::json("OV1|"), nlohmann::json::array({1}),
                                    nlohmann::json(7)})
        EXPECT_FALSE(ov_record_verify(v)) << v;
}

// The book fetch verifies from up to 8 workers at once.
TEST_F(RecordVerify, MatrixFromEightThreads)
{
    const auto& cases = fixture().at("cases");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < cases.size(); ++i) {
                // Each thread starts 7·t cases further on and wraps around, so all eight cover
                // every case once but work on different cases at the same moment.
                const auto& c = cases[(i + static_cast<size_t>(t) * 7) % cases.size()];
                // Mismatches go to a shared atomic counter that is checked after all threads join.
                if (ov_record_verify(c.at("record")) != c.at("verifies").get<bool>()) ++wrong;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(UserChannelName, Table)
{
    struct Case {
        std::string name;
        bool ok;
    };
    // Names of up to 32 characters pass and 33 fail, and empty names, spaces, dots and non-ASCII
    // bytes fail. "ov-arts" passes while "OV-ART" and the other listed names fail, so refusal goes
    // by these names, not by an "ov-" prefix.
    const Case cases[] = {
        {"my_chan-1", true},   {std::string(32, 'c'), true}, {std::string(33, 'c'), false}, {"", false},
        {"OV-ART", false},     {"ov-tovani", false},         {"OV-Pexmar", false},          {"Vkr-Relay", false},
        {"ov-kelvo-app", false}, {"ov-phone", false},        {"ov-identity", false},        {"ov-arts", true},
        {"my chan", false},    {"my.chan", false},           {"caf\xc3\xa9", false},        {"a", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_is_user_channel_name(c.name), c.ok) << c.name;
}
