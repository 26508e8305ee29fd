// The seeded lots fixture itself: the files it writes read back through the wallet load, the
// inbox ingest and the snapshot load as a lots run will read them, and the scenario holds what
// the lots tests take for granted.
#include "inventory/inbox.h"
#include "inventory/snapshot.h"
#include "inventory/watch.h"
#include "lots_seeded_fixture.h"
#include "wallet/wallet_load.h"

#include <algorithm>

namespace {

using nlohmann::json;

TEST_F(LotsSeededTest, WalletFilesReadBackAsARunStartsFromThem)
{
    seed_wallet_files();
    // Wallet load, inbox ingest and the owned list all touch process-wide state, so the lock is
    // held for the whole check.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ASSERT_TRUE(ov_kelvo_wallet_load());
    // Slot 5 holds the 2 that write_wallet put last in "recv".
    EXPECT_EQ(ov_kelvo_recv[5], 2u);
    // The entries keep the order owned_entries builds them in: art, local coin, hidden JSON, stub.
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 4u);
    EXPECT_TRUE(ov_kelvo_owned_ords[0].created);
    EXPECT_EQ(ov_kelvo_owned_ords[1].origin, local_coin());
    EXPECT_TRUE(ov_kelvo_owned_ords[1].type.empty());
    EXPECT_TRUE(ov_kelvo_owned_ords[2].hidden);
    EXPECT_FALSE(ov_kelvo_owned_ords[3].created);

    std::vector<std::string> watch;
    ov_kelvo_watch_addresses(watch);
    // Each of the three receive addresses must be watched.
    for (int n = 0; n < 3; ++n) EXPECT_NE(std::find(watch.begin(), watch.end(), receive(n)), watch.end()) << n;

    // The save seam answers true during the ingest and is cleared afterwards so that it does not
    // outlive this test.
    ov_kelvo_inbox_set_save_for_test([] { return true; });
    ov_kelvo_ingest_inbox();
    ov_kelvo_inbox_set_save_for_test(nullptr);
    // The ingest appends the inbox PNG as a fifth entry that carries the inbox name.
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 5u);
    EXPECT_EQ(ov_kelvo_owned_ords[4].origin, picture(kLotsInboxPng));
    EXPECT_EQ(ov_kelvo_owned_ords[4].name, kLotsInboxName);

    OrdSnapshot snap;
    ov_kelvo_load_snapshot(ov_kelvo_wallet_file_key(), snap);
    ASSERT_EQ(snap.lots.size(), 2u);
    // The second earlier lot is the sent token at vout 3.
    EXPECT_EQ(snap.lots[1].vout, 3);
    EXPECT_EQ(snap.gone, std::vector<std::string>{kLotsOldGone});
    EXPECT_EQ(snap.token_ids, std::vector<std::string>{token_id()});
}

TEST_F(LotsSeededTest, ScenarioHoldsWhatTheLotsTestsTakeForGranted)
{
    const json dump = state();
    const json& utxos = dump["utxos"];
    // Joins each UTXO's txid and vout as "txid_vout". An address missing from the dump reads as an
    // empty list, so the check gives false.
    auto holds = [&](const std::string& address, const std::string& outpoint) {
        for (const json& u : utxos.value(address, json::array()))
            if (u["txid"].get<std::string>() + "_" + std::to_string(u["vout"].get<int>()) == outpoint) return true;
        return false;
    };
    EXPECT_EQ(pictures(kLotsPaged).size(), 105u);
    EXPECT_TRUE(holds(receive(0), picture(kLotsArtSquare)));
    EXPECT_TRUE(holds(receive(2), local_coin()));
    EXPECT_TRUE(holds(receive(1), gift()));
    EXPECT_FALSE(holds(receive(0), sent_picture()));
    EXPECT_TRUE(holds(bob(), info["moves"][0]["outpoint"]));
    // Only the gift's transaction waits in the mempool, yet the gift already counts as held at
    // receive 1.
    EXPECT_EQ(dump["mempool"], json::array({info["moves"][2]["txid"]}));
    // Token balances are kept per address: 15 at receive 0 and 5 at receive 2.
    EXPECT_EQ(dump["tokens"][receive(0)][token_id()], "15");
    EXPECT_EQ(dump["tokens"][receive(2)][token_id()], "5");
}

}  // namespace
