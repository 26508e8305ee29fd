// The lots snapshot file: a byte-exact golden file, the round trip, the length filters and the
// type errors that end reading, and no disk use for an empty wallet key.
#include "inventory/snapshot.h"

#include "base/data_dir.h"
#include "inventory_fixture.h"
#include "support/test_data.h"

namespace {

// Tests the per-wallet lots snapshot file: saving must match a golden file byte for byte, loading
// must read back what was saved, and loading keeps only well-formed entries. lot builds a LocalOrd
// from its origin, txid and vout, and each test writes or reads the file at ov_kelvo_snapshot_path
// for its key.
const std::string kTx = std::string(64, 'a');

class SnapshotTest : public InvDataTest {};

LocalOrd lot(const std::string& origin, const std::string& txid, int32_t vout)
{
    LocalOrd l;
    l.origin = origin;
    l.txid = txid;
    l.vout = vout;
    return l;
}

// `full` sets every field; the round trip below shows that amt is not kept and that hidden comes
// back false, while name, including its UTF-8 bytes, and address survive.
TEST_F(SnapshotTest, WritesTheGoldenFileByteForByte)
{
    OrdSnapshot s;
    LocalOrd full = lot(kTx + "_1", kTx, 1);
    full.type = "image/png";
    full.name = "Blue \xc3\xa9";
    full.icon = "icon_0";
    full.address = "1addr";
    full.amt = "5";  // not written
    full.token_id = "t";
    full.hidden = true;
    s.lots = {full, lot(kTx + "_2", kTx, 2)};
    s.token_ids = {std::string(64, 'b') + "_0"};
    s.txids = {kTx};
    s.gone = {std::string(64, 'c') + "_7"};
    ov_kelvo_save_snapshot("wallet_1", s);
    const std::string golden = ov_test_read_file(ov_test_data_path("inventory_snapshot.json"));
    ASSERT_FALSE(golden.empty());
    const std::string written = ov_test_read_file(ov_kelvo_snapshot_path("wallet_1"));
    // Trailing newlines are trimmed from the golden text, because the written file ends without
    // one.
    EXPECT_EQ(written, golden.substr(0, golden.find_last_not_of('\n') + 1));

    OrdSnapshot back;
    ov_kelvo_load_snapshot("wallet_1", back);
    ASSERT_EQ(back.lots.size(), 2u);
    EXPECT_EQ(back.lots[0].name, full.name);
    EXPECT_EQ(back.lots[0].address, "1addr");
    EXPECT_EQ(back.lots[0].amt, "");
    EXPECT_FALSE(back.lots[0].hidden);
    EXPECT_EQ(back.token_ids, s.token_ids);
    EXPECT_EQ(back.txids, s.txids);
    EXPECT_EQ(back.gone, s.gone);

    // An empty snapshot is written as four empty arrays, keys in sorted order, with no whitespace.
    ov_kelvo_save_snapshot("wallet_1", OrdSnapshot{});
    EXPECT_EQ(ov_test_read_file(ov_kelvo_snapshot_path("wallet_1")),
              R"({"gone":[],"lots":[],"token_ids":[],"txids":[]})");
}

TEST_F(SnapshotTest, LoadFiltersByLengthAndTakesTxidFromOrigin)
{
    // txids contains a 63-character entry, a 65-character entry and a number; token_ids contains a
    // bare txid; the lots are an empty txid with origin _9, a bare origin, a real vout of 2.9, an
    // "x"-prefixed origin with a short txid and vout true, and the number 7; gone contains a
    // 63-character txid.
    const std::string text = R"({"txids":[")" + kTx + R"(",")" + kTx.substr(1) + R"(",")" + kTx + R"(a",5],
      "token_ids":[")" + kTx + R"(_0",")" + kTx + R"("],
      "lots":[{"origin":")" + kTx + R"(_9","txid":"","vout":0},
              {"origin":")" + kTx + R"("},
              {"origin":")" + kTx + R"(_4","txid":")" + kTx + R"(","vout":2.9},
              {"origin":"x)" + kTx + R"(_4","txid":"short","vout":true}, 7],
      "gone":[")" + kTx + R"(_1",")" + kTx.substr(1) + R"(_1"]})";
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_snapshot_path("k"), text));
    OrdSnapshot s;
    ov_kelvo_load_snapshot("k", s);
    // Only the exact 64-character txid and the token id that has a vout are kept.
    EXPECT_EQ(s.txids, std::vector<std::string>{kTx});
    EXPECT_EQ(s.token_ids, std::vector<std::string>{kTx + "_0"});
    // The lot with a bare origin and the bare number 7 are dropped, which leaves three.
    ASSERT_EQ(s.lots.size(), 3u);
    // An empty txid is taken from the origin, together with the origin's vout of 9.
    EXPECT_EQ(s.lots[0].txid, kTx);
    EXPECT_EQ(s.lots[0].vout, 9);
    EXPECT_EQ(s.lots[1].vout, 2);  // a 64-character txid keeps its own vout
    EXPECT_EQ(s.lots[2].txid, "short");  // origin does not parse: kept as read
    // A vout of true is read as 1.
    EXPECT_EQ(s.lots[2].vout, 1);
    EXPECT_EQ(s.gone, std::vector<std::string>{kTx + "_1"});
}

TEST_F(SnapshotTest, WrongTypeInALotEndsReading)
{
    // The second lot has a string vout. Reading stops at that lot, so only the first lot is kept.
    // txids and token_ids are still read, but gone stays empty, even though gone comes first in
    // the text.
    const std::string text = R"({"gone":[")" + kTx + R"(_1"],"lots":[{"origin":")" + kTx + R"(_1","vout":1},
      {"origin":")" + kTx + R"(_2","vout":"2"},{"origin":")" + kTx + R"(_3"}],"token_ids":[")" + kTx +
                             R"(_0"],"txids":[")" + kTx + R"("]})";
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_snapshot_path("k"), text));
    OrdSnapshot s;
    ov_kelvo_load_snapshot("k", s);
    EXPECT_EQ(s.txids.size(), 1u);
    EXPECT_EQ(s.token_ids.size(), 1u);
    EXPECT_EQ(s.lots.size(), 1u);
    EXPECT_TRUE(s.gone.empty());
    // A truncated text, a top-level array and an empty file all leave every list empty.
    for (const char* bad : {"{cut", "[1,2]", ""}) {
        ASSERT_TRUE(ov_test_write_file(ov_kelvo_snapshot_path("k"), bad));
        ov_kelvo_load_snapshot("k", s);
        EXPECT_TRUE(s.lots.empty() && s.txids.empty() && s.token_ids.empty() && s.gone.empty()) << bad;
    }
}

TEST_F(SnapshotTest, EmptyKeyUsesNoDisk)
{
    // A file exists at the empty key's path, yet loading with the empty key ignores it and clears
    // s, and saving writes nothing, so the file list stays the same.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_snapshot_path(""), R"({"txids":[")" + kTx + R"("]})"));
    const std::vector<std::string> before = all_files();
    OrdSnapshot s;
    s.txids = {kTx};
    ov_kelvo_load_snapshot("", s);
    EXPECT_TRUE(s.txids.empty());
    s.txids = {kTx};
    ov_kelvo_save_snapshot("", s);
    EXPECT_EQ(all_files(), before);
    OrdSnapshot none;
    // A key with no file loads as an empty snapshot.
    ov_kelvo_load_snapshot("missing", none);
    EXPECT_TRUE(none.lots.empty());
}

}  // namespace
