// Collecting the certificate sources' txids: lower-cased, hex-checked, each once across both
// sources, at most twelve, and an element whose txid is no text ending that answer; the scan's
// requests, judged by the fake's log.
#include "inventory/identity_certs.h"

#include "base/settings.h"
#include "inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// 64 copies of c, a strict lower-case txid for any hex digit.
std::string tx(char c) { return std::string(64, c); }

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(toupper(c));
    return s;
}

// Under "result", an upper-case "tx_hash" is lowered, and "txid" keys and bare strings count. A
// 63-character hash, a non-hex hash, a number and an object with neither key are skipped.
TEST(IdentityCerts, CollectsEachTxidOnceAcrossSources)
{
    std::set<std::string> seen;
    std::vector<std::string> list;
    ov_kelvo_collect_txids(seen, list,
                           json{{"result", {{{"tx_hash", upper(tx('a'))}}, {{"txid", tx('b')}}, tx('c'),
                                            {{"tx_hash", tx('d').substr(1)}}, {{"tx_hash", tx('e').substr(1) + "g"}},
                                            5, {{"other", tx('f')}}}}});
    EXPECT_EQ(list, (std::vector<std::string>{tx('a'), tx('b'), tx('c')}));
    // seen spans calls, so a and upper-case b add nothing and only tx('1') is new; tx('2') under
    // result beside txids is not added.
    ov_kelvo_collect_txids(seen, list, json{{"txids", {tx('a'), upper(tx('b')), tx('1')}}, {"result", {tx('2')}}});
    EXPECT_EQ(list, (std::vector<std::string>{tx('a'), tx('b'), tx('c'), tx('1')}));
}

TEST(IdentityCerts, ANonTextTxidEndsTheAnswerAndArraysAddNothing)
{
    std::set<std::string> seen;
    std::vector<std::string> list;
    // The object whose tx_hash is a number stops the walk, so tx('b') after it is never reached.
    ov_kelvo_collect_txids(seen, list, json{{"result", {tx('a'), {{"tx_hash", 5}}, tx('b')}}});
    EXPECT_EQ(list, std::vector<std::string>{tx('a')});
    // A bare top-level array and a non-array txids add nothing.
    ov_kelvo_collect_txids(seen, list, json::array({tx('c')}));
    ov_kelvo_collect_txids(seen, list, json{{"txids", "not an array"}});
    EXPECT_EQ(list.size(), 1u);
}

TEST(IdentityCerts, StopsAtTwelve)
{
    std::set<std::string> seen;
    std::vector<std::string> list;
    json many = json::array();
    for (char c : std::string("0123456789abcdef")) many.push_back(tx(c));
    // Sixteen distinct txids, but collecting stops at OV_KELVO_CERT_TXIDS. The last one kept is
    // tx('b'), the twelfth, and those after it are not marked seen.
    ov_kelvo_collect_txids(seen, list, json{{"txids", many}});
    EXPECT_EQ(list.size(), OV_KELVO_CERT_TXIDS);
    EXPECT_EQ(list.back(), tx('b'));
    EXPECT_EQ(seen.size(), OV_KELVO_CERT_TXIDS);
}

}  // namespace

namespace {

class IdentityScanTest : public InvFakeTest {
protected:
    std::string history_path() const
    {
        // Unconfirmed history of the identity oracle address from settings; the scan appends
        // ?limit=12.
        return woc("/address/" + ov_settings()->identity_oracle_address + "/unconfirmed/history");
    }
    // A transaction paying a 1-sat certificate of that kind to the key, beside a payment.
    json cert_tx(const std::string& txid, const OvHash160& to, const std::string& kind, int64_t sats = 1)
    {
        // Output 1 is the certificate inscription paid sats; output 0 is a 1000-satoshi payment to
        // the same key.
        const std::string body = json{{"protocol", "OV-Identity"}, {"type", "id_issue"}, {"kind", kind}}.dump();
        const OvBytes script = inv_ord_script(to, "application/json", inv_bytes(body), true);
        return json{{"txid", txid},
                    {"vout", {{{"value", 0.00001}, {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(inv_p2pkh(to))}}}},
                              {{"value", static_cast<double>(sats) / 1e8},
                               {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(script)}}}}}}};
    }
};

// tx a appears upper-case in history and lower-case from the oracle, yet is fetched once. tx b
// pays its certificate 2 satoshis and yields no row, while id_age becomes the name ID-age on
// output 1.
TEST_F(IdentityScanTest, ATxidInBothSourcesInEitherCaseIsReadOnce)
{
    const InvKey me = inv_key(3);
    std::string upper_a = tx('a');
    for (char& c : upper_a) c = 'A';
    fake.set_default(ov_fake_route("GET", history_path()), ov_fake_json(json{{"result", {{{"tx_hash", upper_a}}}}}));
    fake.set_default(ov_fake_route("GET", "/qx/oracle/ident/txids"), ov_fake_json(json{{"txids", {tx('a'), tx('b')}}}));
    fake.set_default(ov_fake_route("GET", woc("/tx/" + tx('a'))), ov_fake_json(cert_tx(tx('a'), me.hash, "id_age")));
    fake.set_default(ov_fake_route("GET", woc("/tx/" + tx('b'))), ov_fake_json(cert_tx(tx('b'), me.hash, "id_x", 2)));
    std::vector<OvKelvoOrdRow> rows;
    ov_kelvo_scan_identity_certs({me.address}, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin, tx('a') + "_1");
    EXPECT_EQ(rows[0].name, "ID-age");
    // History first, then the oracle list, each limited to 12, then each unique txid in order.
    EXPECT_EQ(paths(), (std::vector<std::string>{history_path() + "?limit=12", "/qx/oracle/ident/txids?limit=12",
                                                 woc("/tx/" + tx('a')), woc("/tx/" + tx('b'))}));
}

// With no addresses, rows is emptied (it held three) and nothing is asked. With one address, a
// failing history source still leaves the oracle's txids to scan.
TEST_F(IdentityScanTest, AFailedSourceEndsNothingAndNoAddressesAskNothing)
{
    const InvKey me = inv_key(3);
    fake.set_default(ov_fake_route("GET", history_path()), ov_fake_text(500, "down"));
    fake.set_default(ov_fake_route("GET", "/qx/oracle/ident/txids"), ov_fake_json(json{{"txids", {tx('c')}}}));
    fake.set_default(ov_fake_route("GET", woc("/tx/" + tx('c'))), ov_fake_json(cert_tx(tx('c'), me.hash, "id_bank")));
    std::vector<OvKelvoOrdRow> rows(3);
    ov_kelvo_scan_identity_certs({}, rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(paths().empty());
    ov_kelvo_scan_identity_certs({me.address}, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "ID-bank");
}

}  // namespace
