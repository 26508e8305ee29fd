// Posts for the book's tests: signed "OV-Tovani" payloads under fixed test keys (their
// identity keys published on the fake home server), carried by real serialised transactions
// whose explorer JSON and raw hex the fake WhatsOnChain serves, and the QX and oracle-history
// answers that list them.
#pragma once

#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/ec.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/message.h"
#include "chain/tx.h"
#include "support/fake_fixture.h"
#include "support/home_identity_fake.h"
#include "tovani/book_post.h"
#include "tovani/post_digest.h"
#include "tovani/test_seams.h"
#include "tovani/tx_cache.h"
#include "wallet/record_text.h"
#include "wallet/test_seams.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;

struct BookKey {
    std::string handle;
    std::string priv;
    std::string pub;
};

// A test key from a one-byte seed repeated (never a real wallet's).
inline BookKey book_key(const std::string& handle, uint8_t fill)
{
    std::vector<uint8_t> priv(32, fill);
    uint8_t pub[33] = {};
    EXPECT_TRUE(ov_ec_pub_from_priv(priv.data(), pub));
    return {handle, ov_kelvo_hex_encode(priv), ov_kelvo_hex_encode(pub, sizeof pub)};
}

inline const BookKey& seller() { static const BookKey k = book_key("sally", 0x11); return k; }
inline const BookKey& buyer() { static const BookKey k = book_key("bruno", 0x22); return k; }
inline const BookKey& stranger() { static const BookKey k = book_key("mallory", 0x33); return k; }
inline const BookKey& architect_key() { static const BookKey k = book_key("archie", 0x44); return k; }

// Signs the payload as the key: envelope fields, the digest in "enc_pub" (when bind), pubkey, sig.
inline json book_sign(json p, const BookKey& key, int64_t ts, bool bind = true)
{
    p["protocol"] = "OV-Tovani";
    p["location"] = "tovani";
    if (!p.contains("handle")) p["handle"] = key.handle;
    p["actor"] = key.handle;
    p["paymail"] = key.handle + "@" + ov_settings()->paymail_domain;
    p["ts"] = ts;
    if (bind) p["enc_pub"] = tovani_post_digest(p);
    std::string text = ov_record_envelope(json_string_field(p, "type"), "tovani", json_string_field(p, "handle"),
                                          key.handle, ts, lower_string(json_string_field(p, "enc_pub")));
    std::string sig;
    EXPECT_TRUE(sign_message_compact(key.priv, text, sig));
    p["pubkey"] = key.pub;
    p["sig"] = sig;
    return p;
}

inline OvBytes p2pkh_to(const std::string& address)
{
    OvHash160 h{};
    EXPECT_TRUE(ov_kelvo_address_decode(address, h));
    OvBytes s(25, 0);
    s[0] = 0x76;
    s[1] = 0xa9;
    s[2] = 0x14;
    std::copy(h.begin(), h.end(), s.begin() + 3);
    s[23] = 0x88;
    s[24] = 0xac;
    return s;
}

inline OvBytes data_script(const std::string& payload)
{
    OvBytes s = {0x00, 0x6a};
    ov_kelvo_put_pushdata(s, OvBytes(payload.begin(), payload.end()));
    return s;
}

// One post transaction as served: raw bytes, txid and the explorer JSON with its "hex".
struct BookTx {
    OvBytes raw;
    std::string txid;
    json doc;
};

inline BookTx book_tx(const std::vector<TxOutput>& outputs, int salt)
{
    TxInput in;
    OvHash256 h = ov_sha256(reinterpret_cast<const uint8_t*>(&salt), sizeof salt);
    in.txid = ov_kelvo_hex_encode(h.data(), h.size());
    in.unlocking_script = {0x51};
    BookTx tx;
    tx.raw = ov_kelvo_serialize_tx({in}, outputs, false);
    OvHash256 id = ov_sha256d(tx.raw);
    std::reverse(id.begin(), id.end());
    tx.txid = ov_kelvo_hex_encode(id.data(), id.size());
    EXPECT_TRUE(tovani_tx_json_from_raw(tx.raw, tx.doc));
    tx.doc["hex"] = ov_kelvo_hex_encode(tx.raw);
    return tx;
}

// The post's transaction: house fee (listings with fee), 1 sat to the oracle, the data output.
inline BookTx post_tx(const json& payload, int salt, bool fee)
{
    std::vector<TxOutput> outs;
    if (fee) outs.push_back({1000000, p2pkh_to(ov_settings()->house_address)});
    outs.push_back({1, p2pkh_to(ov_settings()->book_oracle_address)});
    outs.push_back({0, data_script(payload.dump())});
    return book_tx(outs, salt);
}

// Posts built in memory for the replays, their txids named by labels ("L1").
inline std::string label_txid(const std::string& label)
{
    OvHash256 h = ov_sha256(reinterpret_cast<const uint8_t*>(label.data()), label.size());
    return ov_kelvo_hex_encode(h.data(), h.size());
}

// One post of a case: its type, poster, time and members; "L1"-style labels name txids.
struct PostPlan {
    std::string label;
    std::string type;
    const BookKey* key;
    int64_t ts;
    json fields;
    bool bound = true;   // the post binds its digest
    int outputs = 3;     // outputs of its transaction
    bool fee = true;     // a listing pays the house fee
};

inline json fee_tx(int outputs, bool fee)
{
    auto out = [](const std::string& address, int64_t sats) {
        return json{{"valueSat", sats}, {"scriptPubKey", {{"addresses", {address}}}}};
    };
    json vout = json::array();
    if (fee) vout.push_back(out(ov_settings()->house_address, 1000000));
    vout.push_back(out(ov_settings()->book_oracle_address, 1));
    while (static_cast<int>(vout.size()) < outputs) vout.push_back(out("1BoatSLRHtKNngkdXEeobR76b53LETtpyT", 5));
    return {{"vout", vout}};
}

inline TovaniBookPost post_of(const PostPlan& s)
{
    TovaniBookPost p;
    p.txid = label_txid(s.label);
    p.payload = s.fields;
    p.payload["type"] = s.type;
    p.payload["handle"] = s.key->handle;
    p.payload["pubkey"] = s.key->pub;
    if (p.payload.contains("listing")) p.payload["listing"] = label_txid(p.payload["listing"]);
    if (p.payload.contains("offer") && s.type == "tv_offer_cancel") p.payload["offer"] = label_txid(p.payload["offer"]);
    p.ts = s.ts;
    p.tx = fee_tx(s.outputs, s.fee);
    p.digest_bound = s.bound;
    return p;
}

// Fake-service fixture with the four test keys published and the caches emptied.
class BookFakeTest : public OvFakeTest {
protected:
    void SetUp() override
    {
        OvFakeTest::SetUp();
        for (const BookKey* k : {&seller(), &buyer(), &stranger(), &architect_key()})
            home_identity_publish(fake, k->handle, ov_settings()->paymail_domain, {{"pubkey", k->pub}});
        ov_identity_cache_clear_for_test();
        tovani_tx_cache_clear_for_test();
        tovani_token_meta_clear_for_test();
    }
    void TearDown() override
    {
        ov_identity_cache_clear_for_test();
        tovani_tx_cache_clear_for_test();
        OvFakeTest::TearDown();
    }
    std::string woc_path(const std::string& rest) const { return "/v1/bsv/main" + rest; }
    // Serves the transaction on WhatsOnChain (JSON and /hex).
    void serve(const BookTx& tx)
    {
        fake.set_default(ov_fake_route("GET", woc_path("/tx/" + tx.txid)), ov_fake_json(tx.doc));
        fake.set_default(ov_fake_route("GET", woc_path("/tx/" + tx.txid + "/hex")),
                         ov_fake_text(200, ov_kelvo_hex_encode(tx.raw)));
    }
    // The QX index's first page lists these txids; nothing on the oracle's history.
    void list_on_qx(const std::vector<std::string>& txids)
    {
        fake.set_default(ov_fake_route("GET", "/qx/oracle/tovani/txids", "limit=2000&offset=0"),
                         ov_fake_json({{"txids", txids}}));
    }
    void architects(const std::vector<std::string>& keys)
    {
        fake.set_default(ov_fake_route("GET", "/api/paymail/architects"), ov_fake_json({{"pubkeys", keys}}));
    }
    size_t count_prefix(const std::string& prefix) const
    {
        size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.path.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};
