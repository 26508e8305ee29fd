// Whole lots runs on the seeded sandbox scenario, judged by the rows, the files the run leaves
// (snapshot, wallet file) and the sandbox's request log: the first run's exact rows, a second
// run that asks for nothing it already knows, lots that leave the wallet between runs, an
// address or a page the index does not answer, and a token stub named only by its ticker.
#include "inventory/lots_load.h"
#include "inventory/snapshot.h"
#include "lots_seeded_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

using nlohmann::json;

json row_json(const OvKelvoOrdRow& r)
{
    return {{"origin", r.origin},       {"txid", r.txid},
            {"vout", r.vout},           {"sats", r.sats},
            {"height", r.height},       {"type", r.type},
            {"address", r.address},     {"name", r.name},
            {"icon", r.icon},           {"amt", r.amt},
            {"dec", r.dec},             {"token_id", r.token_id},
            {"outpoints", r.outpoints}, {"outpoint_amts", r.outpoint_amts},
            {"named", r.named},         {"own_unnamed", r.own_unnamed},
            {"art_class", r.art_class}, {"identity", r.identity}};
}

// The snapshot with its unordered lists sorted, so that two files of one content compare equal.
json normalized(json snap)
{
    for (const char* list : {"token_ids", "txids", "gone"})
        if (snap.contains(list) && snap[list].is_array()) std::sort(snap[list].begin(), snap[list].end());
    return snap;
}

class LotsRunTest : public LotsSeededTest {
protected:
    std::string run()
    {
        rows.clear();
        return ov_kelvo_list_ordinals(rows);
    }
    const OvKelvoOrdRow* row_of(const std::string& origin) const
    {
        for (const OvKelvoOrdRow& r : rows)
            if (r.origin == origin) return &r;
        return nullptr;
    }
    bool has_row(const std::string& origin) const { return row_of(origin) != nullptr; }
    static json owned_json()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        json all = json::array();
        for (const LocalOrd& o : ov_kelvo_owned_ords)
            all.push_back({{"origin", o.origin}, {"txid", o.txid}, {"vout", o.vout}, {"type", o.type},
                           {"address", o.address}, {"name", o.name}, {"icon", o.icon}, {"amt", o.amt},
                           {"dec", o.dec}, {"token_id", o.token_id}, {"hidden", o.hidden}, {"created", o.created}});
        return all;
    }
    json rows_json() const
    {
        json all = json::array();
        for (const OvKelvoOrdRow& r : rows) all.push_back(row_json(r));
        return all;
    }
    static json snapshot()
    {
        try {
            return json::parse(ov_test_read_file(snapshot_path()));
        } catch (const json::exception&) {
            return nullptr;
        }
    }
    static json gone() { return snapshot().value("gone", json::array()); }
    static bool in(const json& list, const std::string& text)
    {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    // The address's fee-protection entry; false when the run stored none.
    static bool fee_entry(const std::string& address, OvKelvoOrdSetEntry& out)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        for (const OvKelvoOrdSetEntry& e : ov_kelvo_ord_set_cache)
            if (e.address == address) {
                out = e;
                return true;
            }
        return false;
    }
    // The block height of the outpoint's transaction on the sandbox chain; 0 while unmined.
    int mined_at(const std::string& outpoint)
    {
        if (heights.empty()) {
            const json chain = state();
            for (const json& tx : chain["accepted"]) heights[tx["txid"].get<std::string>()] = tx["height"].get<int>();
        }
        auto it = heights.find(outpoint.substr(0, 64));
        return it == heights.end() ? -1 : it->second;
    }
    static std::string key_of(const std::string& outpoint)
    {
        return ov_kelvo_outpoint_key(outpoint.substr(0, 64), std::stoi(outpoint.substr(65)));
    }
    // Every index request for one outpoint's txo, and every explorer spent question about it.
    size_t checks_of(const std::string& outpoint)
    {
        const std::string txid = outpoint.substr(0, 64), vout = outpoint.substr(65);
        size_t n = 0;
        for (const LotsRequest& r : requests())
            n += r.path == "/api/txos/" + outpoint || r.path == "/v1/bsv/main/tx/" + txid + "/" + vout + "/spent";
        return n;
    }
    // A first run on the seeded files, and the log marked after it.
    void first_run()
    {
        seed_wallet_files();
        ASSERT_EQ(run(), "");
        mark_log();
    }

    std::vector<OvKelvoOrdRow> rows;
    std::map<std::string, int> heights;  // txid -> block height, read once from the chain
};

// ---------------------------------------------------------------------------------------------
// The seeded scenario's first run.

TEST_F(LotsRunTest, FirstRunGivesTheSeededRows)
{
    seed_wallet_files();
    ASSERT_EQ(run(), "");

    // One merged token row heads the list: 10 + 5 + 5 at two addresses, the 7 sent away left out.
    ASSERT_FALSE(rows.empty());
    const json token = row_json(rows[0]);
    EXPECT_EQ(token["amt"], "20") << token.dump(1);
    EXPECT_EQ(token["outpoints"], json::array({token_lot(0), token_lot(1), token_lot(2)}));
    EXPECT_EQ(token["outpoint_amts"], json::array({"10", "5", "5"}));
    EXPECT_EQ(token["origin"], token_lot(0));
    EXPECT_EQ(token["txid"], token_lot(0).substr(0, 64));
    EXPECT_EQ(token["vout"], 0);
    EXPECT_EQ(token["token_id"], token_id());
    EXPECT_EQ(token["type"], "application/bsv-20");
    EXPECT_EQ(token["address"], receive(0));
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(rows[i].amt.empty()) << rows[i].origin;

    struct Expect {
        std::string what, origin, txid, type, address, name, art_class;
        bool named, identity;
        int height;
    };
    // A row the index listed carries the block height of its output's transaction; the
    // owned-only lot and the unconfirmed transfer have none.
    const std::string text = "text/plain;charset=utf-8";
    const std::vector<Expect> table = {
        {"art", picture(kLotsArtSquare), picture(kLotsArtSquare).substr(0, 64), "image/png", receive(0),
         "Alice's square", "Artwork", true, false, mined_at(picture(kLotsArtSquare))},
        {"text", picture(kLotsHelloText), picture(kLotsHelloText).substr(0, 64), text, receive(0), "", "", false, false,
         mined_at(picture(kLotsHelloText))},
        {"json", picture(kLotsDeedJson), picture(kLotsDeedJson).substr(0, 64), "application/json", receive(0), "", "",
         false, false, mined_at(picture(kLotsDeedJson))},
        {"certificate", cert_outpoint(), cert_outpoint().substr(0, 64), "application/json", receive(1), "ID-bank", "",
         true, true, mined_at(cert_outpoint())},
        {"inbox", picture(kLotsInboxPng), picture(kLotsInboxPng).substr(0, 64), "image/png", receive(2),
         kLotsInboxName, "", true, false, mined_at(picture(kLotsInboxPng))},
        {"local", local_coin(), local_coin().substr(0, 64), "local", receive(2), "", "", false, false, 0},
        {"unconfirmed transfer", info["moves"][2]["from"], gift().substr(0, 64), text, receive(1), "", "", false,
         false, 0},
    };
    for (const Expect& e : table) {
        const OvKelvoOrdRow* r = row_of(e.origin);
        ASSERT_NE(r, nullptr) << e.what;
        const json got = row_json(*r);
        EXPECT_EQ(got["txid"], e.txid) << e.what;
        EXPECT_EQ(got["type"], e.type) << e.what;
        EXPECT_EQ(got["address"], e.address) << e.what;
        EXPECT_EQ(got["name"], e.name) << e.what;
        EXPECT_EQ(got["art_class"], e.art_class) << e.what;
        EXPECT_EQ(got["named"], e.named) << e.what;
        EXPECT_EQ(got["identity"], e.identity) << e.what;
        EXPECT_EQ(got["height"], e.height) << e.what;
    }
    // The listed rows' outputs are mined: the heights compared above are real block heights.
    for (const std::string& o : {picture(kLotsArtSquare), picture(kLotsHelloText), picture(kLotsDeedJson),
                                 cert_outpoint(), picture(kLotsInboxPng), pictures(kLotsPaged).back()})
        EXPECT_GT(mined_at(o), 0) << o;
    for (const std::string& p : pictures(kLotsPaged)) {
        const OvKelvoOrdRow* r = row_of(p);
        ASSERT_NE(r, nullptr) << p;
        EXPECT_EQ(r->address, receive(1));
        EXPECT_EQ(r->height, mined_at(p)) << p;
    }
    EXPECT_EQ(rows.size(), 1 + table.size() + pictures(kLotsPaged).size()) << rows_json().dump(1);
    ASSERT_NE(row_of(local_coin()), nullptr);
    EXPECT_TRUE(row_of(local_coin())->own_unnamed);  // inscribed here, no name

    // Hidden, sent away and the empty stub: no row; the stub has left the owned list.
    for (const std::string& absent : {picture(kLotsHiddenJson), sent_picture(), sent_token(), stub_coin()})
        EXPECT_FALSE(has_row(absent)) << absent;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        for (const LocalOrd& o : ov_kelvo_owned_ords) EXPECT_NE(o.origin, stub_coin());
    }

    // The paging address was read to its end; every address's entry is complete and holds its
    // token outputs.
    std::vector<std::string> pages;
    for (const LotsRequest& r : requests_to("/api/txos/address/" + receive(1) + "/unspent")) pages.push_back(r.query);
    EXPECT_EQ(pages, (std::vector<std::string>{"limit=100&offset=0", "limit=100&offset=100"}));
    struct Fee { int receive; std::vector<std::string> tokens; };
    for (const Fee& f : std::vector<Fee>{{0, {token_lot(0), token_lot(1)}}, {1, {}}, {2, {token_lot(2)}}}) {
        OvKelvoOrdSetEntry entry;
        ASSERT_TRUE(fee_entry(receive(f.receive), entry)) << f.receive;
        EXPECT_TRUE(entry.complete) << f.receive;
        for (const std::string& t : f.tokens) EXPECT_EQ(entry.outpoints.count(key_of(t)), 1u) << f.receive << " " << t;
    }
    OvKelvoOrdSetEntry paged;
    ASSERT_TRUE(fee_entry(receive(1), paged));
    for (const std::string& p : pictures(kLotsPaged)) EXPECT_EQ(paged.outpoints.count(key_of(p)), 1u) << p;

    // The snapshot: the sent-away lots and the earlier gone entry in its gone list, the rest as
    // the golden file has it.
    const json snap = snapshot();
    for (const std::string& g : {sent_picture(), sent_token(), std::string(kLotsOldGone)})
        EXPECT_TRUE(in(snap.value("gone", json::array()), g)) << g;
    json golden;
    try {
        golden = json::parse(ov_test_read_file(ov_test_data_path("../inventory/lots_seeded_snapshot.json")));
    } catch (const json::exception&) {
    }
    EXPECT_EQ(normalized(snap), normalized(golden)) << snap.dump();
}

// ---------------------------------------------------------------------------------------------
// A second run.

TEST_F(LotsRunTest, SecondRunGivesTheSameAndAsksForNothingItKnows)
{
    first_run();
    const json first_rows = rows_json();
    const json first_snap = snapshot();
    const std::string wallet_text = ov_test_read_file(wallet_path());
    const auto wallet_time = std::filesystem::last_write_time(wallet_path());
    const json first_owned = owned_json();

    ASSERT_EQ(run(), "");
    EXPECT_EQ(rows_json(), first_rows);
    EXPECT_EQ(owned_json(), first_owned);
    EXPECT_EQ(ov_test_read_file(wallet_path()), wallet_text);
    EXPECT_EQ(std::filesystem::last_write_time(wallet_path()), wallet_time);
    const json second_snap = snapshot();
    EXPECT_EQ(normalized(second_snap), normalized(first_snap));
    EXPECT_TRUE(in(second_snap["token_ids"], token_id()));

    std::set<std::string> listed_or_gone = {sent_picture(), sent_token(), kLotsOldGone};
    for (const OvKelvoOrdRow& r : rows) {
        listed_or_gone.insert(r.origin);
        listed_or_gone.insert(r.txid + "_" + std::to_string(r.vout));
        listed_or_gone.insert(r.outpoints.begin(), r.outpoints.end());
    }
    std::set<std::string> confirmed;
    const json chain = state();
    for (const json& tx : chain["accepted"])
        if (tx["height"].get<int>() > 0) confirmed.insert(tx["txid"]);
    // The plain 1-sat coins (the owned-only lot and the stub) are known to carry nothing: no
    // content, no transaction and no trace for them either.
    for (const LotsRequest& r : requests()) {
        EXPECT_NE(r.path.rfind("/content/", 0), 0u) << r.path;
        EXPECT_NE(r.path.rfind("/api/files/inscriptions/", 0), 0u) << r.path;
        if (r.path.rfind("/api/txos/", 0) == 0 && r.path.find("/address/") == std::string::npos) {
            EXPECT_EQ(listed_or_gone.count(r.path.substr(10)), 0u) << r.path;
        }
        if (r.path.rfind("/v1/bsv/main/tx/", 0) == 0) {
            EXPECT_EQ(confirmed.count(r.path.substr(16, 64)), 0u) << r.path;
            EXPECT_EQ(r.path.find("/spent"), std::string::npos) << r.path;
        }
    }
    for (const std::string& coin : {local_coin(), stub_coin()}) EXPECT_FALSE(in(second_snap["token_ids"], coin));

    mark_log();
    ASSERT_EQ(run(), "");
    EXPECT_EQ(rows_json(), first_rows);
    EXPECT_EQ(normalized(snapshot()), normalized(second_snap));
    EXPECT_EQ(std::filesystem::last_write_time(wallet_path()), wallet_time);
}

// ---------------------------------------------------------------------------------------------
// Lots that leave the wallet between runs.

TEST_F(LotsRunTest, LotsSentAwayBetweenRunsVanishAlsoWithTheIndexDown)
{
    for (bool index_down : {false, true}) {
        SCOPED_TRACE(index_down ? "index down" : "index up");
        reset("lots_seeded");
        forget_wallet();
        first_run();
        const std::vector<std::string> leaving = {picture(kLotsHelloText), cert_outpoint(), local_coin(),
                                                  token_lot(2)};
        for (const std::string& o : leaving) send_away(o);
        if (index_down) fault({{"service", "onesat"}, {"prefix", "/"}, {"count", 100000}, {"status", 503}});
        const std::string result = run();
        EXPECT_EQ(result, "");
        for (const std::string& o : leaving) EXPECT_FALSE(has_row(o)) << o;
        EXPECT_TRUE(has_row(picture(kLotsArtSquare)));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].amt, "15");
        EXPECT_EQ(rows[0].outpoints, (std::vector<std::string>{token_lot(0), token_lot(1)}));
        if (!index_down) {
            for (const std::string& o : leaving) EXPECT_TRUE(in(gone(), o)) << o;
        }
    }
}

TEST_F(LotsRunTest, LotOfAnAddressThatDidNotAnswerIsCheckedNotDropped)
{
    first_run();
    send_away(picture(kLotsDeedJson));
    fault({{"service", "onesat"},
           {"path", "/api/txos/address/" + receive(0) + "/unspent"},
           {"count", 100},
           {"status", 500}});
    ASSERT_EQ(run(), "");
    EXPECT_TRUE(has_row(picture(kLotsArtSquare)));
    EXPECT_TRUE(has_row(picture(kLotsHelloText)));
    EXPECT_FALSE(has_row(picture(kLotsDeedJson)));
    for (const std::string& o : {picture(kLotsArtSquare), picture(kLotsHelloText), picture(kLotsDeedJson)})
        EXPECT_GE(checks_of(o), 1u) << o;
    EXPECT_EQ(checks_of(picture(kLotsPaged, 0)), 0u);
    EXPECT_TRUE(in(gone(), picture(kLotsDeedJson)));
}

// ---------------------------------------------------------------------------------------------
// A listing read in part.

TEST_F(LotsRunTest, ListingReadInPartStoresTheEntryIncompleteAndChecksWhatItMissed)
{
    // The index lists receive 1 oldest first: the certificate, the 105 notes in output order,
    // then the unconfirmed gift; pages of 100 leave notes 99 to 104 and the gift to page two.
    const std::string path = "/api/txos/address/" + receive(1) + "/unspent";
    const std::vector<std::string> paged = pictures(kLotsPaged);
    std::vector<std::string> page_two(paged.begin() + 99, paged.end());
    page_two.push_back(gift());
    struct Case { std::string what; json fault; std::vector<std::string> unlisted; };
    const std::vector<Case> cases = {
        {"second page fails", {{"service", "onesat"}, {"path", path}, {"after", 1}, {"count", 1}, {"status", 500}},
         page_two},
        {"element of the wrong type",
         {{"service", "onesat"}, {"path", path}, {"kind", "wrong_type"}, {"index", 3}, {"member", "txid"}},
         {picture(kLotsPaged, 2)}},
    };
    std::vector<std::string> at_receive1 = paged;
    at_receive1.push_back(cert_outpoint());
    at_receive1.push_back(gift());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset("lots_seeded");
        forget_wallet();
        first_run();
        fault(c.fault);
        ASSERT_EQ(run(), "");
        OvKelvoOrdSetEntry entry;
        ASSERT_TRUE(fee_entry(receive(1), entry));
        EXPECT_FALSE(entry.complete);
        for (const std::string& p : pictures(kLotsPaged)) EXPECT_TRUE(has_row(p)) << p;
        EXPECT_TRUE(has_row(cert_outpoint()));
        EXPECT_TRUE(has_row(info["moves"][2]["from"]));
        std::vector<std::string> checked;
        for (const std::string& o : at_receive1)
            if (checks_of(o) > 0) checked.push_back(o);
        EXPECT_EQ(checked, c.unlisted);
        OvKelvoOrdSetEntry other;
        ASSERT_TRUE(fee_entry(receive(0), other));
        EXPECT_TRUE(other.complete);
    }
}

// ---------------------------------------------------------------------------------------------
// A token stub named only by its ticker.

TEST_F(LotsRunTest, TickerNamedStubIsLeftOutWhileTheTokenListingFailsNeverHidden)
{
    json scenario = json::parse(ov_test_read_file(ov_test_data_path("../../tools/sandbox/scenarios/lots_seeded.json")));
    scenario["tokens"].push_back({{"wallet", "alice"}, {"path", "m/44'/236'/5'/0/0"}, {"sym", "TCK"},
                                  {"amt", "500"}, {"keep_deploy", true}});
    std::string error;
    ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", scenario}}, info, error)) << error;
    std::string tck;
    for (const json& t : info["tokens"])
        if (t["sym"] == "TCK") tck = t["id"];
    ASSERT_FALSE(tck.empty());
    json owned = owned_entries();
    owned.push_back({{"origin", tck}, {"txid", tck.substr(0, 64)}, {"vout", 0}, {"type", "application/bsv-20"},
                     {"address", receive(0)}, {"name", "TCK"}, {"created", true}});
    write_wallet(owned);
    write_inbox();
    write_earlier_snapshot();
    auto hidden = [&] {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        for (const LocalOrd& o : ov_kelvo_owned_ords)
            if (o.origin == tck) return o.hidden;
        return true;
    };

    // The deploy is older than the explorer's recent history reaches, so only the BSV-20
    // listing could give its amount; the failing history stands in for the age.
    fault({{"service", "onesat"}, {"path", "/api/bsv20/" + receive(0) + "/unspent"}, {"count", 100}, {"status", 500}});
    const std::string history = "/v1/bsv/main/address/" + receive(0) + "/";
    fault({{"service", "woc"}, {"prefix", history}, {"count", 100}, {"status", 500}});
    ASSERT_EQ(run(), "");
    EXPECT_FALSE(has_row(tck)) << (has_row(tck) ? row_json(*row_of(tck)).dump() : "");
    EXPECT_FALSE(hidden());

    ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", scenario}}, info, error)) << error;  // faults gone
    ASSERT_EQ(run(), "");
    const OvKelvoOrdRow* r = row_of(tck);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->amt, "500");
    EXPECT_FALSE(hidden());
}

}  // namespace
