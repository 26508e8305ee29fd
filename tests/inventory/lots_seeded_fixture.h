// The seeded lots scenario of the sandbox chain (tools/sandbox/scenarios/lots_seeded.json) and
// what the wallet's own files say before a lots run: the wallet file with its owned entries
// (one inscribed here, one hidden, one empty stub, one owned-only lot), an inbox file and an
// earlier snapshot. The sandbox's request log and state dump judge what a run did.
#pragma once

#include "base/data_dir.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/lots_gone.h"
#include "inventory_fixture.h"
#include "net/ord_cache.h"
#include "support/sandbox_fixture.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"
#include "wallet/wallet_wipe.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The scenario's picture sets of alice, in the order the scenario file lists them.
enum LotsPictureSet {
    kLotsArtSquare = 0,  // PNG with an ArtOwnership name, receive 0, inscribed by this wallet
    kLotsHelloText = 1,  // text, receive 0
    kLotsDeedJson = 2,   // JSON, receive 0
    kLotsPaged = 3,      // 105 texts at receive 1, whose listing pages
    kLotsInboxPng = 4,   // PNG at receive 2, named only by the inbox file
    kLotsHiddenJson = 5, // JSON at receive 2, hidden in the owned list
    kLotsSentNote = 6,   // text sent to bob before the first block
};

constexpr const char* kLotsWalletId = "lots";
constexpr const char* kLotsOracle = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
constexpr const char* kLotsInboxName = "Inbox gift";
// A long outpoint that an earlier run found gone; no service knows it.
constexpr const char* kLotsOldGone = "00000000000000000000000000000000000000000000000000000000000000aa_3";

// One logged request of a service (control routes are not logged).
struct LotsRequest {
    std::string service;
    std::string path;
    std::string query;
};

class LotsSeededTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        forget_wallet();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        OvSettings s = ov_sandbox_settings(sandbox);
        s.identity_oracle_address = kLotsOracle;
        ASSERT_TRUE(ov_settings_set_for_test(s));
        reset("lots_seeded");
    }
    void TearDown() override
    {
        forget_wallet();
        ov_settings_reset();
        InvDataTest::TearDown();
    }

    // Everything process-wide that one wallet's run leaves behind.
    static void forget_wallet()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_wallet_id.clear();
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
        ov_kelvo_index_token_set.clear();
        ov_kelvo_index_token_set_key.clear();
    }

    void reset(const std::string& scenario)
    {
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", scenario}}, info, error)) << error;
        ov_kelvo_chain_caches_reset_for_test();
        mark_log();
    }
    void control(const std::string& route, const nlohmann::json& body)
    {
        nlohmann::json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, route, body, out, error)) << route << ": " << error;
    }
    void fault(const nlohmann::json& body) { control("fault", body); }
    // Sends the output away to bob outside the wallet; mined unless told otherwise.
    std::string send_away(const std::string& outpoint, bool mine = true)
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_post(sandbox, "send-away", {{"outpoint", outpoint}, {"to", bob()}, {"mine", mine}},
                                    out, error))
            << error;
        return out.value("txid", "");
    }
    nlohmann::json state()
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "state", out, error)) << error;
        return out;
    }

    // The log from here on is what requests() reports.
    void mark_log()
    {
        nlohmann::json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        log_base = out.value("requests", nlohmann::json::array()).size();
    }
    std::vector<LotsRequest> requests()
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        std::vector<LotsRequest> list;
        const nlohmann::json& all = out["requests"];
        for (size_t i = log_base; i < all.size(); ++i)
            list.push_back({all[i].value("service", ""), all[i].value("path", ""), all[i].value("query", "")});
        return list;
    }
    // Logged requests whose path contains the text.
    std::vector<LotsRequest> requests_to(const std::string& part)
    {
        std::vector<LotsRequest> out;
        for (const LotsRequest& r : requests())
            if (r.path.find(part) != std::string::npos) out.push_back(r);
        return out;
    }

    // Scenario facts.
    const nlohmann::json& alice() const { return info["wallets"][0]; }
    std::string receive(int n) const
    {
        static const int set_at[] = {kLotsArtSquare, kLotsPaged, kLotsInboxPng};
        return alice()["pictures"][set_at[n]]["address"];
    }
    std::string bob() const { return info["moves"][0]["to"]; }
    std::string picture(int set, int index = 0) const { return alice()["pictures"][set]["origins"][index]; }
    std::vector<std::string> pictures(int set) const { return alice()["pictures"][set]["origins"]; }
    // The two plain 1-sat coins at receive 2: the owned-only lot and the empty stub.
    std::string local_coin() const { return alice()["coins"][1]["outpoints"][0]; }
    std::string stub_coin() const { return alice()["coins"][1]["outpoints"][1]; }
    std::string token_id() const { return info["tokens"][0]["id"]; }
    std::string token_lot(int n) const { return info["tokens"][0]["lots"][n]["outpoint"]; }
    std::string cert_outpoint() const { return info["certificates"][0]["txid"].get<std::string>() + "_0"; }
    std::string sent_picture() const { return picture(kLotsSentNote); }
    std::string sent_token() const { return token_lot(3); }
    std::string gift() const { return info["moves"][2]["outpoint"]; }

    // The owned entries the wallet file holds before the first run.
    nlohmann::json owned_entries() const
    {
        auto entry = [](const std::string& origin, const std::string& type, const std::string& address) {
            std::string txid;
            int vout = 0;
            ov_kelvo_parse_outpoint(origin, txid, vout);
            return nlohmann::json{{"origin", origin}, {"txid", txid}, {"vout", vout}, {"type", type},
                                  {"address", address}, {"created", false}};
        };
        nlohmann::json art = entry(picture(kLotsArtSquare), "image/png", receive(0));
        art["created"] = true;
        nlohmann::json local = entry(local_coin(), "", receive(2));
        local["created"] = true;
        nlohmann::json hidden = entry(picture(kLotsHiddenJson), "application/json", receive(2));
        hidden["hidden"] = true;
        nlohmann::json stub = entry(stub_coin(), "", "");
        return nlohmann::json::array({art, local, hidden, stub});
    }
    // The wallet file as Kelvo leaves it: HD, ordinals receive counter 2, the owned entries.
    void write_wallet(const nlohmann::json& owned)
    {
        const nlohmann::json file = {{"mnemonic", alice()["mnemonic"]},
                                     {"version", 2},
                                     {"recv", {0, 0, 0, 0, 0, 2}},
                                     {"show", 0},
                                     {"ord_owned", owned}};
        ASSERT_TRUE(ov_test_write_file(ov_base_dir() + "/wallets/" + kLotsWalletId + "/wallet.json", file.dump(2)));
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = kLotsWalletId;
    }
    // Another application's word on the PNG at receive 2: its name.
    void write_inbox()
    {
        OvHash160 hash{};
        ASSERT_TRUE(ov_kelvo_address_decode(receive(2), hash));
        const nlohmann::json inbox = nlohmann::json::array({{{"origin", picture(kLotsInboxPng)},
                                                             {"type", "image/png"},
                                                             {"name", kLotsInboxName},
                                                             {"icon", ""},
                                                             {"amt", ""},
                                                             {"address", receive(2)}}});
        ASSERT_TRUE(ov_test_write_file(ov_base_dir() + "/ord_inbox/" + ov_kelvo_hex_encode(hash.data(), hash.size()) +
                                           ".json",
                                       inbox.dump(2)));
    }
    // What an earlier run remembered: the two lots sent away since, as still held, and one
    // outpoint it had found gone.
    void write_earlier_snapshot()
    {
        const std::string note = sent_picture(), lot = sent_token();
        const nlohmann::json snap = {
            {"gone", {kLotsOldGone}},
            {"lots",
             {{{"address", receive(0)}, {"origin", note}, {"txid", note.substr(0, 64)}, {"type", "text/plain"},
               {"vout", 0}},
              {{"address", receive(2)}, {"origin", lot}, {"txid", lot.substr(0, 64)}, {"type", "application/bsv-20"},
               {"vout", 3}}}},
            {"token_ids", {token_id()}},
            {"txids", {note.substr(0, 64), lot.substr(0, 64)}}};
        ASSERT_TRUE(ov_test_write_file(snapshot_path(), snap.dump()));
    }
    // The wallet's files as the seeded scenario's tests start from.
    void seed_wallet_files()
    {
        write_wallet(owned_entries());
        write_inbox();
        write_earlier_snapshot();
    }

    static std::string snapshot_path() { return ov_base_dir() + "/ord_snap/" + kLotsWalletId + ".json"; }
    static std::string wallet_path() { return ov_base_dir() + "/wallets/" + kLotsWalletId + "/wallet.json"; }

    OvSandbox sandbox;
    nlohmann::json info;
    size_t log_base = 0;
};
