// Loading a foreign coin from a fake explorer: value rounding, the script shapes an ordinal
// output may take, the raw /hex fallback and its refusals, and the hex cleaner.
#include "base/settings.h"
#include "chain/hex.h"
#include "chain/inscription.h"
#include "support/fake_fixture.h"
#include "tovani/book_fixture.h"
#include "tovani/outpoint_load.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace {

// Text every refused load leaves in error, whether the JSON answer was unusable or the raw /hex
// fallback failed too; malformed outpoints get "bad outpoint." instead.
const char* const kNotLoaded = "could not load that outpoint from the chain yet. Wait a few seconds.";

// A key hash with every byte set to fill, so each test can tell its owners apart by one number.
OvHash160 hash_of(uint8_t fill)
{
    OvHash160 h{};
    h.fill(fill);
    return h;
}

// A 25-byte pay-to-public-key-hash script: three opening bytes, the 20-byte hash, two closing
// bytes. envelope_only and the cut-short case below depend on that length of 25.
OvBytes p2pkh(const OvHash160& h)
{
    OvBytes s = {0x76, 0xa9, 0x14};
    s.insert(s.end(), h.begin(), h.end());
    s.push_back(0x88);
    s.push_back(0xac);
    return s;
}

// P2PKH then the envelope (content "hi", type text/plain, metadata {"name":"x"}).
OvBytes p2pkh_then_envelope(const OvHash160& h)
{
    return ov_kelvo_inscription_script(h, "text/plain", {'h', 'i'}, "{\"name\":\"x\"}", "");
}

OvBytes envelope_only()
{
    OvBytes s = p2pkh_then_envelope(hash_of(0));
    // The builder puts the P2PKH first, so dropping its 25 bytes leaves the envelope alone, which
    // the shapes table expects to be refused.
    return OvBytes(s.begin() + 25, s.end());
}

OvBytes envelope_then_p2pkh(const OvHash160& h, const OvBytes& tail = {})
{
    OvBytes s = envelope_only();
    OvBytes p = p2pkh(h);
    s.insert(s.end(), p.begin(), p.end());
    // The tail goes after the P2PKH, giving a script where more follows both parts.
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

struct ShapeCase {
    const char* name;
    OvBytes script;
    bool accepted;
    bool content;
};

TEST(TradeOrdScript, ShapesTable)
{
    // Every accepted shape must report this hash back in key_hash, wherever its P2PKH sits.
    const OvHash160 h = hash_of(0x5a);
    OvBytes p2pkh_junk = p2pkh(h);
    // 24 of the 25 bytes: a P2PKH missing its last byte.
    const OvBytes p2pkh_short(p2pkh_junk.begin(), p2pkh_junk.begin() + 24);
    // One byte after an otherwise whole P2PKH is enough for the script to be refused.
    p2pkh_junk.push_back(0x6a);
    // A 37-byte script with no P2PKH pattern in it.
    OvBytes multisig = {0x51, 0x21};
    multisig.resize(35, 0x02);
    multisig.push_back(0x51);
    multisig.push_back(0xae);
    const ShapeCase cases[] = {
        {"p2pkh then envelope", p2pkh_then_envelope(h), true, true},
        {"envelope then p2pkh", envelope_then_p2pkh(h), true, true},
        {"envelope, p2pkh, more", envelope_then_p2pkh(h, {0x6a, 0x01, 0x00}), true, true},
        {"plain p2pkh", p2pkh(h), true, false},
        {"p2pkh then OP_RETURN", p2pkh_junk, false, false},
        {"envelope alone", envelope_only(), false, false},
        {"bare multisig", multisig, false, false},
        {"empty", {}, false, false},
        {"p2pkh cut short", p2pkh_short, false, false},
    };
    for (const ShapeCase& c : cases) {
        TovaniOrdScript out;
        EXPECT_EQ(tovani_read_ord_script(c.script, out), c.accepted) << c.name;
        if (!c.accepted) continue;
        EXPECT_EQ(out.key_hash, h) << c.name;
        // A plain P2PKH is accepted with empty content; only scripts with the envelope must return
        // its type and metadata.
        EXPECT_EQ(!out.content.empty(), c.content) << c.name;
        if (c.content) {
            EXPECT_EQ(out.content_type, "text/plain") << c.name;
            EXPECT_EQ(out.metadata, "{\"name\":\"x\"}") << c.name;
        }
    }
}

TEST(TradeHexOnly, KeepsDigitsLowerCased)
{
    // Only 0-9 and a-f survive, with upper case folded. The 0 of "0x" stays and the x goes, AB
    // becomes ab, cd stays, Z and z drop and 9 stays, giving 0abcd9.
    EXPECT_EQ(ov_kelvo_hex_only(" 0xAB\r\n\"cd\"-Zz9"), "0abcd9");
    EXPECT_EQ(ov_kelvo_hex_only(""), "");
    EXPECT_EQ(ov_kelvo_hex_only("ghij"), "");
}

// The members below are reused by every case of a loop, so tests read input and the inscription
// fields only after a load that succeeded.
class TradeOutpoint : public OvFakeTest {
protected:
    std::string tx_path(const std::string& txid) const { return "/v1/bsv/main/tx/" + txid; }
    // Serves the explorer JSON of a one-output transaction with the given "value" member.
    void serve_json(const std::string& txid, const nlohmann::json& value, const OvBytes& script)
    {
        nlohmann::json out = {{"n", 0}, {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(script)}}}};
        // A null value leaves the member out altogether, which is how the missing case is made.
        if (!value.is_null()) out["value"] = value;
        // set_default answers every GET on this path, so one call serves the whole case.
        fake.set_default(ov_fake_route("GET", tx_path(txid)), ov_fake_json({{"txid", txid}, {"vout", {out}}}));
    }
    bool load(const std::string& txid, int32_t vout)
    {
        return ov_kelvo_load_outpoint(txid, vout, input, type, content, meta, error);
    }
    TxInput input;
    std::string type;
    OvBytes content;
    std::string meta;
    std::string error;
};

TEST_F(TradeOutpoint, ValueTable)
{
    struct Case {
        const char* name;
        nlohmann::json value;
        int64_t sats;  // 0: the JSON answer is refused (and no /hex is served)
    };
    // The number 1e-08 and the parsed text 0.00000001 both give one satoshi. 3 gives 3 *
    // 100,000,000. 0.0000004949 is 49.49 satoshis and must give 49. Zero, negative, missing and
    // string values are refused.
    const Case cases[] = {
        {"1e-08", 1e-08, 1},
        {"0.00000001", nlohmann::json::parse("0.00000001"), 1},
        {"whole 3", 3, 300000000},
        {"0.0001234", 0.0001234, 12340},
        {"0.00000049 rounds", 0.0000004949, 49},
        {"zero", 0, 0},
        {"negative", -0.1, 0},
        {"missing", nullptr, 0},
        {"text", "0.1", 0},
    };
    const std::string txid(64, 'c');
    for (const Case& c : cases) {
        // Routes are cleared each round so no earlier answer carries over; no /hex route is set
        // here.
        fake.clear_routes();
        serve_json(txid, c.value, p2pkh(hash_of(7)));
        const bool ok = load(txid, 0);
        EXPECT_EQ(ok, c.sats > 0) << c.name;
        if (ok) {
            EXPECT_EQ(input.satoshis, c.sats) << c.name;
            EXPECT_EQ(input.key_hash, hash_of(7)) << c.name;
            // A coin loaded from the explorer carries no height (-1), no unlocking script and no
            // keys.
            EXPECT_EQ(input.height, -1) << c.name;
            EXPECT_TRUE(input.unlocking_script.empty()) << c.name;
            EXPECT_TRUE(input.priv_hex.empty() && input.pub_hex.empty()) << c.name;
        } else {
            EXPECT_EQ(error, kNotLoaded) << c.name;
            // A refused JSON value still leads to exactly one /hex request before the load gives
            // up.
            EXPECT_EQ(fake.requests_to("GET", tx_path(txid) + "/hex").size(), 1u) << c.name;
        }
        // Clearing the log keeps that request count per case.
        fake.clear_log();
    }
}

TEST_F(TradeOutpoint, BadOutpointsMakeNoRequest)
{
    // Too short, too long, a non-hex letter, and a 64-character id starting with "../".
    const std::string cases[] = {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                 "../" + std::string(61, 'a')};
    for (const std::string& txid : cases) {
        EXPECT_FALSE(load(txid, 0)) << txid;
        EXPECT_EQ(error, "bad outpoint.");
    }
    EXPECT_FALSE(load(std::string(64, 'a'), -1));
    EXPECT_EQ(error, "bad outpoint.");
    // Every rejection, vout -1 included, happens before any request reaches the fake.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(TradeOutpoint, UpperCaseTxidKeptAndInscriptionReturned)
{
    const std::string txid(64, 'D');
    serve_json(txid, 1e-08, envelope_then_p2pkh(hash_of(9)));
    ASSERT_TRUE(load(txid, 0)) << error;
    // Upper-case hex is accepted, and the txid is stored exactly as given.
    EXPECT_EQ(input.txid, txid);
    EXPECT_EQ(input.vout, 0);
    EXPECT_EQ(input.key_hash, hash_of(9));
    // The whole locking script is kept, envelope included, while the key hash comes from the P2PKH
    // after the envelope.
    EXPECT_EQ(input.locking_script, envelope_then_p2pkh(hash_of(9)));
    EXPECT_EQ(type, "text/plain");
    EXPECT_EQ(content, OvBytes({'h', 'i'}));
    EXPECT_EQ(meta, "{\"name\":\"x\"}");
}

TEST_F(TradeOutpoint, RawFallbackTable)
{
    const OvBytes ord = p2pkh_then_envelope(hash_of(3));
    // Three outputs: 5000 satoshis to one P2PKH, 1 to the inscribed script, 0 to another P2PKH.
    const BookTx tx = book_tx({{5000, p2pkh(hash_of(4))}, {1, ord}, {0, p2pkh(hash_of(5))}}, 77);
    const std::string hex = ov_kelvo_hex_encode(tx.raw);
    struct Case {
        const char* name;
        nlohmann::json json_answer;  // null: the JSON route fails (500)
        std::string raw_body;
        int32_t vout;
        int64_t sats;  // 0: refused
    };
    // A missing vout member, an empty vout list and a 500 all fall through to the raw hex, and the
    // trailing quote and line break of a raw body are ignored. Output 2 holds 0 satoshis and
    // output 3 does not exist, so both are refused. So are a body too short for a transaction and
    // one with no hex in it.
    const Case cases[] = {
        {"no vout member", nlohmann::json{{"txid", tx.txid}}, hex, 1, 1},
        {"json fails", nullptr, hex + "\"\r\n", 0, 5000},
        {"index past json list", nlohmann::json{{"vout", nlohmann::json::array()}}, hex, 0, 5000},
        {"zero-value output", nullptr, hex, 2, 0},
        {"past the outputs", nullptr, hex, 3, 0},
        {"short body", nullptr, "0100000001", 0, 0},
        {"not hex", nullptr, std::string(40, 'x'), 0, 0},
    };
    for (const Case& c : cases) {
        fake.clear_routes();
        if (c.json_answer.is_null()) fake.set_default(ov_fake_route("GET", tx_path(tx.txid)), ov_fake_text(500, "x"));
        else fake.set_default(ov_fake_route("GET", tx_path(tx.txid)), ov_fake_json(c.json_answer));
        fake.set_default(ov_fake_route("GET", tx_path(tx.txid) + "/hex"), ov_fake_text(200, c.raw_body));
        const bool ok = load(tx.txid, c.vout);
        EXPECT_EQ(ok, c.sats > 0) << c.name << " " << error;
        if (ok) EXPECT_EQ(input.satoshis, c.sats) << c.name;
        else EXPECT_EQ(error, kNotLoaded) << c.name;
    }
    fake.clear_routes();
    // With only the /hex route served, output 1 still loads, and its inscription and key hash are
    // read from the raw script.
    fake.set_default(ov_fake_route("GET", tx_path(tx.txid) + "/hex"), ov_fake_text(200, hex));
    ASSERT_TRUE(load(tx.txid, 1));
    EXPECT_EQ(type, "text/plain");
    EXPECT_EQ(input.key_hash, hash_of(3));
}

}  // namespace
