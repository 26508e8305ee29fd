// Lot assembly: the run's lot list, certificate rows and owned-only lots become rows while the
// owned list keeps step; hidden lots and second rows of one output are pruned.
#include "inventory/lots_assembly.h"

#include "chain/art_tag.h"
#include "chain/outpoint.h"
#include "inventory_fixture.h"

namespace {

std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

LocalOrd lot_of(const std::string& origin)
{
    LocalOrd l;
    l.origin = origin;
    return l;
}

std::vector<std::string> origins(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    for (const OvKelvoOrdRow& r : rows) out.push_back(r.origin);
    return out;
}

class LotsAssemblyTest : public InvDataTest {
protected:
    LocalOrd& own(const LocalOrd& record)
    {
        ov_kelvo_owned_ords.push_back(record);
        return ov_kelvo_owned_ords.back();
    }
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// An owned entry marked hidden blocks the lot completely: no row is made, the call reports no
// change, and the lot's name is not copied onto the owned entry.
TEST_F(LotsAssemblyTest, HiddenLotGivesNoRowAndStaysHidden)
{
    LocalOrd hidden = lot_of(op('a', 0));
    hidden.hidden = true;
    own(hidden);
    LocalOrd lot = lot_of(op('a', 0));
    lot.name = "from snapshot";
    std::vector<OvKelvoOrdRow> rows;
    EXPECT_FALSE(ov_kelvo_lots_add_lot_list({lot}, rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(ov_kelvo_owned_ords[0].hidden);
    EXPECT_TRUE(ov_kelvo_owned_ords[0].name.empty());
}

// Each case resets the owned list. Per the table, the owned amount changes only when the lot's
// amount is non-empty and differs from it, and an empty lot amount never clears it. The owned
// address is never overwritten, and the row always carries the lot's own amount, even when that
// amount is empty.
TEST_F(LotsAssemblyTest, LotUpdatesOwnedAmountsButNeverClearsThem)
{
    struct Case { std::string owned_amt, lot_amt, after; bool changed; };
    const std::vector<Case> cases = {
        {"10", "7", "7", true},
        {"10", "", "10", false},
        {"10", "10", "10", false},
        {"", "3", "3", true},
    };
    for (const Case& c : cases) {
        ov_kelvo_owned_ords.clear();
        LocalOrd owned = lot_of(op('a', 0));
        owned.amt = c.owned_amt;
        owned.address = "1Owner";
        own(owned);
        LocalOrd lot = lot_of(op('a', 0));
        lot.amt = c.lot_amt;
        lot.address = "1Other";
        std::vector<OvKelvoOrdRow> rows;
        EXPECT_EQ(ov_kelvo_lots_add_lot_list({lot}, rows), c.changed) << c.owned_amt << "/" << c.lot_amt;
        EXPECT_EQ(ov_kelvo_owned_ords[0].amt, c.after);
        EXPECT_EQ(ov_kelvo_owned_ords[0].address, "1Owner");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].amt, c.lot_amt);
    }
}

// Both lots name one output, differing only in the case of the txid, so they fold into a single
// row. That row carries the later lot's amount and token id, along with the art tag set for the
// lower-case key.
TEST_F(LotsAssemblyTest, NewLotIsOwnedAndRowedOnceWithItsTag)
{
    ov_kelvo_set_art_tag(op('b', 1), "Artwork");
    LocalOrd token = lot_of(op('b', 1));
    token.txid = txid_of('b');
    token.vout = 1;
    LocalOrd again = lot_of(op('B', 1));  // the same output written in upper case
    again.amt = "4";
    again.token_id = op('7', 0);
    std::vector<OvKelvoOrdRow> rows;
    EXPECT_TRUE(ov_kelvo_lots_add_lot_list({token, again}, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, "application/bsv-20");
    EXPECT_EQ(rows[0].art_class, "Artwork");
    EXPECT_EQ(rows[0].sats, 1);
    EXPECT_EQ(rows[0].amt, "4");
    EXPECT_EQ(rows[0].token_id, op('7', 0));
    EXPECT_EQ(ov_kelvo_owned_ords.size(), 2u);  // the owned list matches origins exactly
}

// The first certificate row matches the known row case-insensitively and is skipped. A row with no
// txid is still appended but adds no key to the listed set, so the listed set holds only the key
// for the d output.
TEST_F(LotsAssemblyTest, CertificateRowsAddOnlyNewOutpoints)
{
    OvKelvoOrdRow known;
    known.origin = op('c', 0);
    std::vector<OvKelvoOrdRow> rows = {known};
    OvKelvoOrdRow cert_dup;
    cert_dup.origin = op('C', 0);
    cert_dup.txid = txid_of('c');
    OvKelvoOrdRow cert;
    cert.origin = op('d', 2);
    cert.txid = txid_of('d');
    cert.vout = 2;
    cert.identity = true;
    OvKelvoOrdRow cert_no_txid;
    cert_no_txid.origin = "certificate-without-txid";
    std::set<std::string> listed;
    ov_kelvo_lots_add_cert_rows({cert_dup, cert, cert_no_txid}, rows, listed);
    EXPECT_EQ(origins(rows), (std::vector<std::string>{op('c', 0), op('d', 2), "certificate-without-txid"}));
    EXPECT_EQ(listed, std::set<std::string>{ov_kelvo_outpoint_key(txid_of('d'), 2)});
}

// The hidden entry is skipped. The named entry matches the listed D_0 row case-insensitively, so
// no new row is made for it; instead its name and icon are copied onto that row, and the row's own
// type is kept. Of the new rows, the bare stub gets type "local", and the token keeps its type but
// loses its amount and token id.
TEST_F(LotsAssemblyTest, OwnedOnlyLotsBecomeLocalRowsWithoutAmounts)
{
    LocalOrd stub = lot_of(op('a', 0));
    LocalOrd token = lot_of(op('b', 0));
    token.type = "application/bsv-20";
    token.amt = "9";
    token.token_id = op('7', 0);
    LocalOrd hidden = lot_of(op('c', 0));
    hidden.hidden = true;
    LocalOrd named = lot_of(op('d', 0));
    named.name = "Owned name";
    named.icon = "icon_0";
    for (const LocalOrd& o : {stub, token, hidden, named}) own(o);
    OvKelvoOrdRow listed;
    listed.origin = op('D', 0);
    listed.type = "image/png";
    std::vector<OvKelvoOrdRow> rows = {listed};
    ov_kelvo_lots_add_owned_only(rows);
    EXPECT_EQ(origins(rows), (std::vector<std::string>{op('D', 0), op('a', 0), op('b', 0)}));
    EXPECT_EQ(rows[0].name, "Owned name");
    EXPECT_EQ(rows[0].icon, "icon_0");
    EXPECT_EQ(rows[0].type, "image/png");
    EXPECT_EQ(rows[1].type, "local");
    EXPECT_EQ(rows[2].type, "application/bsv-20");
    EXPECT_TRUE(rows[2].amt.empty() && rows[2].token_id.empty());
}

// The row whose origin is a hidden owned entry is removed. The upper-case A_0 row is folded into
// the earlier a_0 row: the survivor takes the later row's type, art class and identity flag, but
// its name comes from the owned entry.
TEST_F(LotsAssemblyTest, PruneDropsHiddenAndFoldsDuplicates)
{
    LocalOrd hidden = lot_of(op('h', 0));
    hidden.hidden = true;
    own(hidden);
    LocalOrd named = lot_of(op('a', 0));
    named.name = "Owned name";
    own(named);
    OvKelvoOrdRow first;
    first.origin = op('a', 0);
    OvKelvoOrdRow second;
    second.origin = op('A', 0);
    second.type = "image/png";
    second.art_class = "Certificate";
    second.identity = true;
    second.name = "ignored, the first has the owned name";
    OvKelvoOrdRow gone;
    gone.origin = op('h', 0);
    OvKelvoOrdRow other;
    other.origin = op('b', 0);
    std::vector<OvKelvoOrdRow> rows = {first, gone, second, other};
    ov_kelvo_lots_prune_hidden_dups(rows);
    EXPECT_EQ(origins(rows), (std::vector<std::string>{op('a', 0), op('b', 0)}));
    EXPECT_EQ(rows[0].name, "Owned name");
    EXPECT_EQ(rows[0].type, "image/png");
    EXPECT_EQ(rows[0].art_class, "Certificate");
    EXPECT_TRUE(rows[0].identity);
}

}  // namespace
