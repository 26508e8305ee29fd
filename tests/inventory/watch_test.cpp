// The watch addresses of HD and single-key wallets, and the reading of one explorer output as a
// BSV-20 token output in both script orders, with the body cached only on a hit.
#include "inventory/watch.h"

#include "coins/coins_wallet.h"
#include "inventory/content_cache.h"
#include "inventory_fixture.h"

namespace {

using nlohmann::json;

class WatchTest : public InvDataTest {};

// An HD wallet lists its funds addresses, its identity address and the ordinals address at counter
// 0, then the addresses of owned ords not already listed.
TEST_F(WatchTest, HdWalletWithOrdinalsCounterZeroGetsOneOrdinalsAddress)
{
    coins_hold_hd_wallet("w1", 1);
    std::vector<std::string> list;
    {
        // The state lock guards the shared wallet globals, so it is held both while filling them
        // and while reading the list.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // The four ords cover four cases: a hidden one, which is skipped; a new address, which is
        // appended; one repeating funds key 0, which is not listed twice; and a default one with
        // no address, which adds nothing.
        LocalOrd hidden, shown, dup;
        hidden.address = inv_key(5).address;
        hidden.hidden = true;
        shown.address = inv_key(6).address;
        dup.address = coins_funds_key(0).address;
        ov_kelvo_owned_ords = {hidden, shown, dup, LocalOrd{}};
        ov_kelvo_watch_addresses(list);
    }
    const std::vector<std::string> want = {coins_funds_key(0).address, coins_funds_key(1).address,
                                           coins_identity_key().address, coins_fixture_key(5, 0, 0).address,
                                           inv_key(6).address};
    EXPECT_EQ(list, want);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Raising counter 5 to 2 puts the address derived at 5,0,2 at index 5, past the five entries
    // the first call gave.
    ov_kelvo_recv[5] = 2;
    ov_kelvo_watch_addresses(list);
    EXPECT_EQ(list[5], coins_fixture_key(5, 0, 2).address);
}

// Without the HD flag nothing is derived: only the main, identity and owned-ord addresses are
// listed.
TEST_F(WatchTest, SingleKeyWalletDerivesNothing)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_main_address = inv_key(1).address;
    ov_kelvo_identity_address = inv_key(2).address;
    ov_kelvo_mnemonic = coins_derive_fixture().at("mnemonic").get<std::string>();  // ignored without the HD flag
    LocalOrd owned;
    owned.address = inv_key(3).address;
    ov_kelvo_owned_ords = {owned};
    // The stale entry checks that the list is replaced, not appended to.
    std::vector<std::string> list = {"stale"};
    ov_kelvo_watch_addresses(list);
    EXPECT_EQ(list, (std::vector<std::string>{inv_key(1).address, inv_key(2).address, inv_key(3).address}));
}

// Builds an explorer-style output with a value of 1e-8 and the script as hex under scriptPubKey.
json output(const OvBytes& script)
{
    return json{{"value", 1e-8}, {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(script)}}}};
}

// Both script orders of a bsv-20 body beside a P2PKH lock are read. A bare P2PKH, an image body, a
// body without amt, an envelope without P2PKH and malformed JSON shapes are not.
TEST_F(WatchTest, ReadsTokenOutputsInBothOrdersAndNothingElse)
{
    const std::string txid = std::string(64, 'a');
    const OvBytes token = inv_bytes(R"({"p":"bsv-20","op":"transfer","amt":"40","id":"t_0"})");
    struct Case { const char* what; json out; bool ok; };
    const std::vector<Case> cases = {
        {"p2pkh first", output(inv_ord_script(inv_hash(9), "application/bsv-20", token, true)), true},
        {"envelope first", output(inv_ord_script(inv_hash(9), "application/bsv-20", token, false)), true},
        {"bare p2pkh", output(inv_p2pkh(inv_hash(9))), false},
        {"image body", output(inv_ord_script(inv_hash(9), "image/png", {0x89, 0x50, 1, 2}, true)), false},
        {"no amt", output(inv_ord_script(inv_hash(9), "application/bsv-20",
                                         inv_bytes(R"({"p":"bsv-20","op":"deploy"})"), false)), false},
        {"envelope without p2pkh", output(inv_envelope("application/bsv-20", token)), false},
        {"hex not text", json{{"scriptPubKey", {{"hex", 5}}}}, false},
        {"script as text", json{{"scriptPubKey", ov_kelvo_hex_encode(inv_p2pkh(inv_hash(9)))}}, false},
        {"not an object", json::array(), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The outputs are preset so the test can see which ones a success overwrites.
        OvHash160 hash = inv_hash(1);
        Bsv20Fields fields;
        std::string origin = "stale";
        const bool ok = ov_kelvo_parse_vout_inscription(c.out, txid, n, hash, fields, origin);
        EXPECT_EQ(ok, c.ok) << c.what;
        std::string type;
        OvBytes cached;
        // Each case uses its own output index, so a cache entry under txid_n can only come from
        // that case; one exists exactly when the output was read as a token.
        EXPECT_EQ(ov_kelvo_cache_get_content(txid + "_" + std::to_string(n), type, cached), c.ok) << c.what;
        if (ok) {
            // On success the P2PKH hash from the script replaces the preset one, and the origin
            // becomes txid_n.
            EXPECT_EQ(hash, inv_hash(9)) << c.what;
            EXPECT_EQ(origin, txid + "_" + std::to_string(n));
            EXPECT_EQ(fields.amt, "40");
            EXPECT_EQ(type, "application/bsv-20");
        }
        ++n;
    }
}

}  // namespace
