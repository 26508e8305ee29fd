// The post transaction's outputs: house fee, oracle sat and the data push in its shortest form
// at the push-size boundaries, carried byte for byte; and the refusals made before any payment.
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/address.h"
#include "support/fake_fixture.h"
#include "tovani/post_send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes the address into its hash and builds the P2PKH locking script from it, so expected
// outputs are compared as script bytes; a failed decode is recorded as a test failure.
OvBytes p2pkh_of(const std::string& address)
{
    OvHash160 h{};
    EXPECT_TRUE(ov_kelvo_address_decode(address, h));
    return ov_kelvo_p2pkh_script(h);
}

// The payload read back from a data output: OP_FALSE OP_RETURN and exactly one push.
std::string pushed_payload(const OvBytes& script, size_t& header)
{
    if (script.size() < 3 || script[0] != 0x00 || script[1] != 0x6a) return "<no data output>";
    size_t pos = 2;
    // The byte after OP_RETURN is a direct length when below 0x4c, 0x4c (OP_PUSHDATA1) is followed
    // by one length byte, and 0x4d (OP_PUSHDATA2) by two. A 0x4e prefix is not read here, which is
    // why the 70,000-byte case is checked on its opcode alone.
    size_t len = script[pos++];
    if (len == 0x4c) len = script[pos++];
    else if (len == 0x4d) {
        // The two length bytes are little-endian: a 256-byte payload is written 0x00 0x01.
        len = script[pos] | (size_t(script[pos + 1]) << 8);
        pos += 2;
    }
    // The header size is reported even when the length check below fails.
    header = pos;
    // The push must end exactly at the script's end, so a trailing byte or a short script gives
    // "<length mismatch>".
    if (pos + len != script.size()) return "<length mismatch>";
    return std::string(script.begin() + static_cast<std::ptrdiff_t>(pos), script.end());
}

TEST(PostSendOutputs, ListingAndOtherPostsAtPushBoundaries)
{
    struct Case {
        size_t size;
        size_t header;  // OP_FALSE OP_RETURN, then the push's own prefix
    };
    // Each size sits on a push boundary: 75 is the largest direct push (00 6a 4b), 76 and 255 need
    // OP_PUSHDATA1, 256 needs OP_PUSHDATA2, and 70,000 exceeds 65,535 and needs OP_PUSHDATA4,
    // giving 2 + 1 + 4 = 7 header bytes.
    const Case cases[] = {{75, 3}, {76, 4}, {255, 4}, {256, 5}, {70000, 7}};
    for (const Case& c : cases) {
        // The {"a":""} wrapper is 8 characters, so size 75 gets 67 x's.
        const std::string payload = "{\"a\":\"" + std::string(c.size - 8, 'x') + "\"}";
        ASSERT_EQ(payload.size(), c.size);
        for (bool house : {true, false}) {
            std::vector<TxOutput> outs;
            std::string error;
            ASSERT_TRUE(tovani_post_outputs(payload, house, outs, error)) << error;
            // The output order is the house fee (listings only), then the oracle sat, then the
            // data push.
            ASSERT_EQ(outs.size(), house ? 3u : 2u);
            size_t i = 0;
            if (house) {
                EXPECT_EQ(outs[i].satoshis, 1000000);
                EXPECT_EQ(outs[i++].locking_script, p2pkh_of(ov_settings()->house_address));
            }
            EXPECT_EQ(outs[i].satoshis, 1);
            EXPECT_EQ(outs[i++].locking_script, p2pkh_of(ov_settings()->book_oracle_address));
            EXPECT_EQ(outs[i].satoshis, 0);
            size_t header = 0;
            if (c.size < 70000) {
                EXPECT_EQ(pushed_payload(outs[i].locking_script, header), payload) << c.size;
                EXPECT_EQ(header, c.header) << c.size;
            } else {
                // Index 2 is the push opcode that follows OP_FALSE OP_RETURN.
                EXPECT_EQ(outs[i].locking_script[2], 0x4e) << "a 70,000-byte push needs OP_PUSHDATA4";
            }
        }
    }
}

class PostSendSettings : public OvFakeTest {};

TEST_F(PostSendSettings, BadAddressSettingsRefuse)
{
    struct Case {
        bool bad_oracle;
        bool house;
        const char* error;
    };
    const Case cases[] = {{true, false, "error: Tovani oracle decode failed."},
                          {false, true, "error: Tovani house address decode failed."}};
    for (const Case& c : cases) {
        // Each case starts from the fixture's settings and breaks exactly one address.
        OvSettings s = ov_fake_settings(fake);
        (c.bad_oracle ? s.book_oracle_address : s.house_address) = "1NotAnAddress";
        ASSERT_TRUE(ov_settings_set_for_test(s));
        std::vector<TxOutput> outs;
        std::string error;
        // With house false only the oracle address is decoded. The second case keeps a good
        // oracle, so its error comes from the house address alone.
        EXPECT_FALSE(tovani_post_outputs("{}", c.house, outs, error));
        EXPECT_EQ(error, c.error);
    }
    // The settings still hold the bad house address from the last case, yet a non-listing post
    // succeeds.
    std::vector<TxOutput> outs;
    std::string error;
    EXPECT_TRUE(tovani_post_outputs("{}", false, outs, error)) << "a house address is read only for listings";
}

TEST(PostSendOutputs, NothingPaidWithoutAWallet)
{
    EXPECT_EQ(ov_kelvo_post_tovani("{}", false),
              "error: Kelvo wallet not connected. Create or Restore in Kelvo, then Connect in the app.");
    EXPECT_EQ(ov_kelvo_post_report("{}"),
              "error: Kelvo wallet not connected. Create or Restore in Kelvo, then Connect in the app.");
    // The post is taken by reference: its protocol and location are stamped before the missing
    // wallet is reported, and "other" is overwritten.
    nlohmann::json post = {{"type", "tv_cancel"}, {"protocol", "other"}};
    EXPECT_EQ(tovani_post_send(post, false), "error: Connect Kelvo");
    EXPECT_EQ(post["protocol"], "OV-Tovani");
    EXPECT_EQ(post["location"], "tovani");
}

}  // namespace
