// Names of a lots run's rows from the local content cache and the owned list: the featured
// token's name over a ticker, a ticker as a weak name, certificates as identity rows, the
// own-unnamed flag, token metadata once per token, and art icons.
#include "inventory/content_cache.h"
#include "inventory/lots_names.h"
#include "inventory/token_meta.h"
#include "inventory_fixture.h"

#include <mutex>

namespace {

// A 64-character hex txid; origins in this file are this txid with "_<vout>" appended, so each
// case gets its own origin by vout alone.
const std::string kTx = std::string(64, 'a');
const std::string kTx2 = std::string(64, 'b');

// The row carries only origin and txid, the first 64 characters of the origin, so type, name and
// flags come from the names pass, which reads the cache and the owned list.
OvKelvoOrdRow names_row(const std::string& origin, const std::string& type = "")
{
    OvKelvoOrdRow row;
    row.origin = origin;
    row.txid = origin.substr(0, 64);
    row.type = type;
    return row;
}

// Stores a body under the origin with its content type, where ov_kelvo_lots_name_rows and
// ov_kelvo_lots_uncached_origins look for it.
void cache(const std::string& origin, const std::string& type, const std::string& body)
{
    ov_kelvo_cache_put_content(origin, type, inv_bytes(body));
}

// Only origin, name and created are set; in the table below, created marks each case whose lot the
// wallet made itself.
LocalOrd owned(const std::string& origin, bool created, const std::string& name = "")
{
    LocalOrd o;
    o.origin = origin;
    o.name = name;
    o.created = created;
    return o;
}

class LotsNamesTest : public InvDataTest {
protected:
    // The owned list is shared wallet state, so it is changed only under ov_kelvo_state_lock.
    void own(const LocalOrd& o)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_owned_ords.push_back(o);
    }
    // The pass runs under the state lock because it reads and may write owned entries; its result
    // is true when the pass learned something new, as the second test shows.
    bool name_rows(std::vector<OvKelvoOrdRow>& rows)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_lots_name_rows(rows);
    }
};

TEST_F(LotsNamesTest, NamesAndFlagsFromTheCache)
{
    // Read at run time, so the transfer body's id names whichever token is featured and the
    // expected name follows it.
    const std::string featured = ov_kelvo_featured_token_id;
    const std::string transfer = R"({"p":"bsv-20","op":"transfer","amt":"5","id":")" + featured + R"("})";
    const std::string ticker_only = R"({"p":"bsv-20","op":"deploy+mint","amt":"9","sym":"ZED"})";
    const std::string cert = R"({"protocol":"OV-Identity","type":"id_issue","kind":"id_photo",)"
                             R"("subject":"03bb","subject_handle":"carol"})";
    const std::string deploy = R"({"p":"bsv-20","op":"deploy+mint","amt":"7"})";
    const std::string sent = R"({"p":"bsv-20","op":"transfer","amt":"3","id":")" + kTx2 + R"(_0"})";
    // row_name is the name the row holds before the pass; name, named, own_unnamed and identity
    // are what the pass must leave.
    struct Case {
        std::string what, origin, type, body, row_name;
        bool created;
        std::string name;
        bool named, own_unnamed, identity;
    };
    // The featured token's name replaces the ticker "QNC" and counts as named; a lone sym gives
    // "ZED" but stays weak; the certificate becomes "ID-gov-photo (carol)" with the identity flag;
    // an own deploy and an own picture without a name get own_unnamed, an own transfer of another
    // token does not.
    const std::vector<Case> cases = {
        {"featured token with a ticker", kTx + "_1", "application/bsv-20", transfer, "QNC", false, "Quennic Coin", true,
         false, false},
        {"ticker as a weak name", kTx + "_2", "application/bsv-20", ticker_only, "", false, "ZED", false, false, false},
        {"certificate", kTx + "_3", "application/json", cert, "", true, "ID-gov-photo (carol)", true, false, true},
        {"own deploy without a name", kTx + "_4", "application/bsv-20", deploy, "", true, "", false, true, false},
        {"own transfer without a name", kTx + "_5", "application/bsv-20", sent, "", true, "", false, false, false},
        {"own picture without a name", kTx + "_6", "image/png", "\x89PNG", "", true, "", false, true, false},
    };
    // Cache and owned entries from earlier cases stay in place, but each case's distinct origin
    // keeps them from matching this row.
    for (const Case& c : cases) {
        cache(c.origin, c.type, c.body);
        own(owned(c.origin, c.created));
        OvKelvoOrdRow row = names_row(c.origin);
        row.name = c.row_name;
        std::vector<OvKelvoOrdRow> rows = {row};
        name_rows(rows);
        EXPECT_EQ(rows[0].type, c.type) << c.what;
        EXPECT_EQ(rows[0].name, c.name) << c.what;
        EXPECT_EQ(rows[0].named, c.named) << c.what;
        EXPECT_EQ(rows[0].own_unnamed, c.own_unnamed) << c.what;
        EXPECT_EQ(rows[0].identity, c.identity) << c.what;
    }
}

TEST_F(LotsNamesTest, ALearnedNameAndAmountReachTheOwnedEntryAndTheNameCache)
{
    const std::string origin = kTx + "_0";
    // A deploy+mint is its own token, so the row's token_id becomes the origin itself.
    cache(origin, "application/bsv-20", R"({"p":"bsv-20","op":"deploy+mint","amt":"12","name":"Gold bar"})");
    own(owned(origin, false));
    std::vector<OvKelvoOrdRow> rows = {names_row(origin)};
    EXPECT_TRUE(name_rows(rows));
    EXPECT_EQ(rows[0].name, "Gold bar");
    EXPECT_TRUE(rows[0].named);
    EXPECT_EQ(rows[0].token_id, origin);
    EXPECT_EQ(ov_kelvo_cache_get_name(origin), "Gold bar");
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_EQ(ov_kelvo_owned_ords[0].name, "Gold bar");
    // The owned entry takes whatever amount the row got from the body, so the check compares the
    // two.
    EXPECT_EQ(ov_kelvo_owned_ords[0].amt, rows[0].amt);
    // A second pass learns nothing new.
    EXPECT_FALSE(ov_kelvo_lots_name_rows(rows));
}

TEST_F(LotsNamesTest, UncachedOriginsOnceInRowOrder)
{
    cache(kTx + "_0", "image/png", "\x89PNG");
    // kTx2_1 appears twice and kTx_0 has cached content; the answer lists each uncached origin
    // once, in first-seen order.
    std::vector<OvKelvoOrdRow> rows = {names_row(kTx2 + "_1"), names_row(kTx + "_0"), names_row(kTx2 + "_0"),
                                       names_row(kTx2 + "_1"), names_row(kTx + "_5")};
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_cache_put_no_inscription(kTx + "_5");  // a plain coin: nothing to fetch
    EXPECT_EQ(ov_kelvo_lots_uncached_origins(rows), (std::vector<std::string>{kTx2 + "_1", kTx2 + "_0"}));
}

TEST_F(LotsNamesTest, TokenMetadataOncePerTokenAndOnlyWhereSomethingIsMissing)
{
    auto token_row = [](const std::string& origin, const std::string& id, const std::string& name,
                        const std::string& icon) {
        OvKelvoOrdRow r = names_row(origin, "application/bsv-20");
        r.token_id = id;
        r.name = name;
        r.icon = icon;
        return r;
    };
    const std::string id = kTx + "_0", other = kTx2 + "_0";
    // The id has two rows, one with only a ticker and an icon, one with nothing; the other token
    // already has a proper name and an icon. Only the id is asked for, once, and the "short" id is
    // left out although its row lacks both.
    std::vector<OvKelvoOrdRow> rows = {token_row(kTx + "_5", id, "ABC", "x"), token_row(kTx + "_6", id, "", ""),
                                       token_row(kTx2 + "_5", other, "Proper name", "icon"),
                                       token_row(kTx2 + "_6", "short", "", "")};
    EXPECT_EQ(ov_kelvo_lots_meta_ids(rows), std::vector<std::string>{id});

    own(owned(kTx + "_6", false));
    // The metadata gives the id the name "Silver coin" and the icon at kTx_9.
    std::map<std::string, OvKelvoTokenMeta> meta = {{id, {"Silver coin", kTx + "_9"}}};
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // Also writes the owned entry at kTx_6, so it runs under the state lock and is checked
        // before the lock is released.
        ov_kelvo_lots_apply_token_meta(rows, meta);
        EXPECT_EQ(ov_kelvo_owned_ords[0].name, "Silver coin");
        EXPECT_EQ(ov_kelvo_owned_ords[0].icon, kTx + "_9");
    }
    // The ticker "ABC" gives way to the metadata name, but the row's own icon "x" stays; only the
    // empty row takes the metadata icon.
    EXPECT_EQ(rows[0].name, "Silver coin");
    EXPECT_TRUE(rows[0].named);
    EXPECT_EQ(rows[0].icon, "x");
    EXPECT_EQ(rows[1].icon, kTx + "_9");
    EXPECT_EQ(rows[2].name, "Proper name");
}

TEST_F(LotsNamesTest, ArtIconComesFromAnImageRowNamedAfterTheToken)
{
    // Two rows are named "Gold art", but only the image/png one may lend its origin as the icon of
    // the token named "Gold".
    OvKelvoOrdRow token = names_row(kTx + "_0", "application/bsv-20");
    token.name = "Gold";
    OvKelvoOrdRow text_art = names_row(kTx + "_1", "text/plain");
    text_art.name = "Gold art";
    OvKelvoOrdRow art = names_row(kTx + "_2", "image/png");
    art.name = "Gold art";
    own(owned(token.origin, false));
    std::vector<OvKelvoOrdRow> rows = {token, text_art, art};
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // True because the token row and its owned entry both got the icon.
    EXPECT_TRUE(ov_kelvo_lots_art_icons(rows));
    EXPECT_EQ(rows[0].icon, art.origin);
    EXPECT_EQ(ov_kelvo_owned_ords[0].icon, art.origin);
    EXPECT_FALSE(ov_kelvo_lots_art_icons(rows));  // nothing left to give
}

}  // namespace
