/*
 * Tests ov_kelvo_connect and ov_kelvo_disconnect end to end through files. An OvKelvoApprover
 * plays the wallet app and answers each request file as its scenario says. The fixture counts
 * polls, collects event and status lines, and records which window was raised and which program
 * was started. ScenarioTable checks every outcome against the bind file, the held wallet, the
 * events and the status. The other tests pin down the poll count, the wipe count, where Kelvo.exe
 * is searched for, and what disconnect removes. Each looping test calls TearDown and then SetUp
 * for every row, so each row starts fresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "connect_fixture.h"

using nlohmann::json;

namespace {

using K = OvKelvoScenario;

// Every handshake that gets as far as waiting emits this event first. The readable form writes |
// for the separator.
const std::string PENDING = zt_event("connect-pending", "Approve the connect in Kelvo.");
// This status line appears once a request is waiting. Failures that happen before a request expect
// an empty status.
const std::string WAITING = "Waiting for Kelvo to approve this app...\n";

std::string error_event(const std::string& text)
{
    return zt_event("error", text);
}

// One row of ScenarioTable: the approver's behaviour, the binding beforehand, and everything the
// connect must leave behind.
struct ConnectCase {
    const char* name;
    OvKelvoScenario scenario;
    const char* bound_before;  // id bound (and its bind file written) before the connect; "" none
    int polls;                 // the handshake's poll count
    std::string result;
    const char* bound_after;   // the bind file's id and the held id afterwards
    bool held;                 // an HD wallet is held afterwards
    std::vector<std::string> events;
    std::string status;
};

std::vector<ConnectCase> connect_cases()
{
    // An approval that is acted on emits pending and then paymail. A refusal adds connect-denied
    // with its reason before the error. Any other failure goes straight from pending to the error.
    const std::vector<std::string> approved = {PENDING, zt_event("paymail")};
    auto refused = [](const char* why, const char* text) {
        return std::vector<std::string>{PENDING, zt_event("connect-denied", why), error_event(text)};
    };
    auto failed = [](const char* text) { return std::vector<std::string>{PENDING, error_event(text)}; };
    // A reply file that stays empty or half-written until the polls run out ends as denied, but no
    // file at all ends as timeout. A locked or unloadable wallet is still bound for the next try.
    // A single-key wallet is not bound and keeps any earlier binding. A bound single-key or
    // unloadable wallet makes the connect ask Kelvo again.
    return {
        {"approve", {K::approve, "w1", ""}, "", 2000, "success", "w1", true, approved,
         WAITING + "Connected to Kelvo wallet Alpha\n"},
        {"approve an unnamed wallet", {K::approve, "w6", ""}, "", 2000, "success", "w6", true, approved,
         WAITING + "Connected to Kelvo wallet w6\n"},
        {"approval with text after it", {K::raw, "", "{\"ok\":true,\"wallet_id\":\"w1\"}\r\nrest"}, "", 2000,
         "success", "w1", true, approved, WAITING + "Connected to Kelvo wallet Alpha\n"},
        {"half an approval, then all of it", {K::partial_then_approve, "w1", ""}, "", 2000, "success", "w1", true,
         approved, WAITING + "Connected to Kelvo wallet Alpha\n"},
        {"deny", {K::deny, "", ""}, "", 2000, OV_CONNECT_DENIED, "", false, refused("denied", OV_CONNECT_DENIED),
         WAITING},
        {"no answer", {K::silent, "", ""}, "", 5, OV_CONNECT_TIMEOUT, "", false,
         refused("timeout", OV_CONNECT_TIMEOUT), WAITING},
        {"empty reply until the time-out", {K::raw, "", ""}, "", 5, OV_CONNECT_DENIED, "", false,
         refused("denied", OV_CONNECT_DENIED), WAITING},
        {"half a reply until the time-out", {K::raw, "", "{\"ok\": tr"}, "", 5, OV_CONNECT_DENIED, "", false,
         refused("denied", OV_CONNECT_DENIED), WAITING},
        {"ok is a text", {K::raw, "", "{\"ok\":\"yes\",\"wallet_id\":\"w1\"}"}, "", 2000, OV_CONNECT_DENIED, "",
         false, refused("denied", OV_CONNECT_DENIED), WAITING},
        {"reply is an array", {K::raw, "", "[true]"}, "", 2000, OV_CONNECT_DENIED, "", false,
         refused("denied", OV_CONNECT_DENIED), WAITING},
        {"wallet id is a number", {K::raw, "", "{\"ok\":true,\"wallet_id\":1}"}, "", 2000, OV_CONNECT_DENIED, "",
         false, refused("denied", OV_CONNECT_DENIED), WAITING},
        {"locked wallet stays bound for the next try", {K::approve, "w3", ""}, "", 2000, OV_CONNECT_LOCKED, "w3",
         false, failed(OV_CONNECT_LOCKED), WAITING},
        {"wallet file is not JSON", {K::approve, "w4", ""}, "", 2000, OV_CONNECT_NOT_LOADED, "w4", false,
         failed(OV_CONNECT_NOT_LOADED), WAITING},
        {"wallet file is missing", {K::approve, "w5", ""}, "", 2000, OV_CONNECT_NOT_LOADED, "w5", false,
         failed(OV_CONNECT_NOT_LOADED), WAITING},
        {"single-key wallet is not bound", {K::approve, "w2", ""}, "", 2000, OV_CONNECT_NOT_HD, "", false,
         failed(OV_CONNECT_NOT_HD), WAITING},
        {"single-key wallet keeps the earlier binding", {K::approve, "w2", ""}, "w4", 2000, OV_CONNECT_NOT_HD, "w4",
         false, failed(OV_CONNECT_NOT_HD), WAITING},
        {"approved id not listed", {K::approve, "w9", ""}, "", 2000, OV_CONNECT_NOT_LOADED, "", false,
         failed(OV_CONNECT_NOT_LOADED), WAITING},
        {"approved id outside the strict form", {K::approve, "../w1", ""}, "", 2000, OV_CONNECT_NOT_LOADED, "",
         false, failed(OV_CONNECT_NOT_LOADED), WAITING},
        {"approval without an id, nothing bound", {K::approve_without_id, "", ""}, "", 2000, OV_CONNECT_NOT_LOADED,
         "", false, failed(OV_CONNECT_NOT_LOADED), WAITING},
        {"approval without an id keeps the bound wallet", {K::approve_without_id, "", ""}, "w4", 2000,
         OV_CONNECT_NOT_LOADED, "w4", false, failed(OV_CONNECT_NOT_LOADED), WAITING},
        {"bound single-key wallet: Kelvo is asked again", {K::approve, "w1", ""}, "w2", 2000, "success", "w1", true,
         approved, WAITING + "Connected to Kelvo wallet Alpha\n"},
        {"bound wallet that does not load: Kelvo is asked again", {K::approve, "w6", ""}, "w4", 2000, "success",
         "w6", true, approved, WAITING + "Connected to Kelvo wallet w6\n"},
    };
}

} // namespace

TEST_F(ConnectTest, ScenarioTable)
{
    for (const ConnectCase& c : connect_cases()) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // This writes the bind file as an earlier run would, before any approver exists.
        if (*c.bound_before) bind(c.bound_before);
        // Only the count changes per row, so silent rows time out after 5 polls. The first value
        // stays as the fixture set it.
        ov_kelvo_connect_set_poll(1, c.polls);
        std::string result;
        std::vector<json> requests;
        {
            // The approver exists only for the connect, and its requests are copied out before it
            // is destroyed.
            OvKelvoApprover kelvo(data_, c.scenario);
            result = ov_kelvo_connect();
            requests = kelvo.requests();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(requests.size(), 1u);
        // Even a successful connect leaves its request file, and exactly one, so no row wrote a
        // second request.
        EXPECT_EQ(request_files().size(), 1u);  // the request stays behind
        EXPECT_EQ(ov_kelvo_read_bind_id(), c.bound_after);
        // The held id always matches the bind file. Locked and unloadable wallets are bound this
        // way but hold no address.
        EXPECT_EQ(held_id(), c.bound_after);
        EXPECT_EQ(!held_address().empty(), c.held);
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            EXPECT_EQ(ov_kelvo_hd, c.held);
        }
        EXPECT_EQ(zt_events_readable(), c.events);
        EXPECT_EQ(zt_status(), c.status);
        // With the fixture's window present, every row raises that window class once and starts no
        // program.
        EXPECT_EQ(zt_world.raised, std::vector<std::string>{"OrvanetKelvoShell"});
        EXPECT_TRUE(zt_world.started.empty());
    }
}

TEST_F(ConnectTest, HalfWrittenReplyIsReadAgainNotDenied)
{
    // The poll counter is shared by the whole program, so tests compare against its value from
    // before.
    const int before = ov_test_connect_polls.load();
    {
        OvKelvoApprover kelvo(data_, {K::partial_then_approve, "w1", ""});
        EXPECT_EQ(ov_kelvo_connect(), "success");
        // An idle approver has nothing left to write, so the full reply was delivered.
        EXPECT_TRUE(kelvo.idle());
    }
    // The approver completes the reply only after a read of the half.
    EXPECT_GE(ov_test_connect_polls.load() - before, 2);
}

TEST_F(ConnectTest, TimeOutReadsTheReplyExactlyPollCountTimes)
{
    // With seven polls and no approver, the reply is read exactly seven times before the time-out,
    // and the request file remains.
    ov_kelvo_connect_set_poll(1, 7);
    const int before = ov_test_connect_polls.load();
    EXPECT_EQ(ov_kelvo_connect(), OV_CONNECT_TIMEOUT);
    EXPECT_EQ(ov_test_connect_polls.load() - before, 7);
    EXPECT_EQ(request_files().size(), 1u);
}

TEST_F(ConnectTest, BoundLoadableWalletConnectsWithoutAskingKelvo)
{
    // A loadable HD wallet that is already bound is used directly. The deny scenario is never
    // reached: no request, no window, no poll.
    bind("w1");
    OvKelvoApprover kelvo(data_, {K::deny, "", ""});
    const int before = ov_test_connect_polls.load();
    EXPECT_EQ(ov_kelvo_connect(), "success");
    EXPECT_TRUE(request_files().empty());
    EXPECT_TRUE(zt_world.raised.empty());
    EXPECT_EQ(ov_test_connect_polls.load(), before);
    EXPECT_FALSE(held_address().empty());
    EXPECT_EQ(zt_events_readable(), std::vector<std::string>{zt_event("paymail")});
    EXPECT_EQ(zt_status(), "");
}

TEST_F(ConnectTest, OnlyAnApprovalThatIsActedOnWipesTheHeldWallet)
{
    const std::vector<std::pair<OvKelvoScenario, uint32_t>> cases = {
        {{K::approve, "w1", ""}, 1},  // wipe before the load
        {{K::approve, "w2", ""}, 2},  // and again when the single key is refused
        {{K::deny, "", ""}, 0},
        {{K::approve, "w9", ""}, 0},  // an id that is not listed is not acted on
    };
    for (const auto& [scenario, wipes] : cases) {
        SCOPED_TRACE(scenario.wallet_id);
        TearDown();
        SetUp();
        // The generation counts wipes of the held wallet, so the difference gives the wipes this
        // connect caused.
        const uint32_t generation = ov_kelvo_wallet_generation.load();
        OvKelvoApprover kelvo(data_, scenario);
        ov_kelvo_connect();
        EXPECT_EQ(ov_kelvo_wallet_generation.load() - generation, wipes);
    }
}

TEST_F(ConnectTest, NotRegisteredTouchesNoFile)
{
    // Outside app mode the connect fails at once with a single error event.
    ov_kelvo_app_mode = false;
    EXPECT_EQ(ov_kelvo_connect(), OV_CONNECT_NOT_APP);
    EXPECT_FALSE(zt_exists(path("connect")));
    EXPECT_EQ(zt_events_readable(), std::vector<std::string>{error_event(OV_CONNECT_NOT_APP)});
    EXPECT_TRUE(zt_world.raised.empty());
}

TEST_F(ConnectTest, UnwritableConnectFolder)
{
    // A file standing where the folder belongs makes the request write fail, so the connect stops
    // before looking for Kelvo.
    zt_write(path("connect"), "a file where the folder belongs");
    EXPECT_EQ(ov_kelvo_connect(), OV_CONNECT_NO_REQUEST);
    EXPECT_EQ(zt_events_readable(), std::vector<std::string>{error_event(OV_CONNECT_NO_REQUEST)});
    EXPECT_TRUE(zt_world.raised.empty());
}

// One row of FindingKelvo: whether a window answers, where Kelvo.exe lies, whether the shell start
// succeeds, and the expected result and start folder.
struct KelvoPlace {
    const char* name;
    bool window;
    bool in_program_folder;
    bool in_parent_folder;
    bool start_ok;
    std::string result;
    const char* started_from;  // "app", "parent" or "" (not started)
};

TEST_F(ConnectTest, FindingKelvo)
{
    // The rows show the search order. A raised window is enough. Otherwise Kelvo.exe beside the
    // program wins over the one in the folder above. If none is found, the connect fails with no
    // start at all. A refused start fails after one attempt.
    const std::vector<KelvoPlace> cases = {
        {"window raised, program not started", true, true, true, true, "success", ""},
        {"started beside the program", false, true, false, true, "success", "app"},
        {"started from the folder above", false, false, true, true, "success", "parent"},
        {"program folder wins over the folder above", false, true, true, true, "success", "app"},
        {"nowhere: fails at once", false, false, false, true, OV_CONNECT_NO_KELVO, ""},
        {"shell refuses to start it", false, true, false, false, OV_CONNECT_NOT_STARTED, "app"},
    };
    for (const KelvoPlace& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string app = scratch_->path + "/app";
        const std::string parent = scratch_->path;
        zt_world.window = c.window;
        zt_world.start_ok = c.start_ok;
        std::filesystem::create_directories(app);
        // The content only makes a file exist, since a directory of that name does not count.
        if (c.in_program_folder) zt_write(app + ov_platform_sep() + "Kelvo.exe", "MZ");
        if (c.in_parent_folder) zt_write(parent + ov_platform_sep() + "Kelvo.exe", "MZ");
        const int before = ov_test_connect_polls.load();
        std::string result;
        // Only rows that succeed get an approver. Failing rows must end before any request is
        // written, so there is nothing to answer.
        if (c.result == "success") {
            OvKelvoApprover kelvo(data_, {K::approve, "w1", ""});
            result = ov_kelvo_connect();
        } else {
            result = ov_kelvo_connect();  // no Kelvo anywhere to answer
        }
        EXPECT_EQ(result, c.result);
        const std::string from = c.started_from;
        if (from.empty()) {
            EXPECT_TRUE(zt_world.started.empty());
        } else {
            const std::string folder = from == "app" ? app : parent;
            ASSERT_EQ(zt_world.started.size(), 1u);
            EXPECT_EQ(zt_world.started[0].first, folder + ov_platform_sep() + "Kelvo.exe");
            // The working folder is always the program's folder, even when Kelvo.exe was found in
            // the parent.
            EXPECT_EQ(zt_world.started[0].second, app);  // the program's folder, wherever Kelvo.exe lies
        }
        if (c.result != "success") {
            EXPECT_EQ(ov_test_connect_polls.load(), before);  // no waiting for a Kelvo that is not there
            EXPECT_TRUE(request_files().empty());               // and no request left for it
            EXPECT_EQ(zt_events_readable(), std::vector<std::string>{error_event(c.result)});
            EXPECT_EQ(zt_status(), "");
        }
    }
}

TEST_F(ConnectTest, FolderNamedKelvoExeIsNotAProgram)
{
    zt_world.window = false;
    // A directory sits at the exact path where Kelvo.exe is looked for.
    std::filesystem::create_directories(scratch_->path + "/app/Kelvo.exe");
    EXPECT_EQ(ov_kelvo_find_wallet_app(), "");
    EXPECT_EQ(ov_kelvo_connect(), OV_CONNECT_NO_KELVO);
}

TEST_F(ConnectTest, ProgramPathUnknown)
{
    zt_world.window = false;
    // With no program path there is no folder to search, even though Kelvo.exe lies in the scratch
    // folder above.
    zt_world.exe_path.clear();
    zt_write(scratch_->path + "/Kelvo.exe", "MZ");
    EXPECT_EQ(ov_kelvo_find_wallet_app(), "");
    EXPECT_FALSE(ov_kelvo_show_wallet_app());
}

TEST_F(ConnectTest, ShowWalletAppResults)
{
    zt_world.window = true;
    EXPECT_TRUE(ov_kelvo_show_wallet_app());
    zt_world.window = false;
    EXPECT_FALSE(ov_kelvo_show_wallet_app());
    zt_write(scratch_->path + "/app/Kelvo.exe", "MZ");
    EXPECT_TRUE(ov_kelvo_show_wallet_app());
    zt_world.start_ok = false;
    EXPECT_FALSE(ov_kelvo_show_wallet_app());
}

TEST_F(ConnectTest, ParkedFolderIsCreated)
{
    const std::string dir = ov_kelvo_parked_dir();
    // The parked folder lies inside the data folder and exists once its path has been asked for.
    EXPECT_EQ(dir, path("parked"));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_F(ConnectTest, DisconnectDropsBindingAndHeldWallet)
{
    // The bound wallet is loaded first, so disconnect has a held wallet and address to drop.
    bind("w1");
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ASSERT_TRUE(ov_kelvo_wallet_load());
    }
    const std::string wallets = zt_read(path("wallets.json"));
    const std::string wallet = zt_read(wallet_file("w1"));
    const uint32_t generation = ov_kelvo_wallet_generation.load();

    EXPECT_EQ(ov_kelvo_disconnect(), "success");

    EXPECT_FALSE(zt_exists(bind_path()));
    EXPECT_EQ(held_id(), "");
    EXPECT_EQ(held_address(), "");
    // Disconnect wipes exactly once, so the generation rises by one.
    EXPECT_EQ(ov_kelvo_wallet_generation.load(), generation + 1);
    // zt_events gives the raw lines, so the expected line is built with the real separator.
    EXPECT_EQ(zt_events(), std::vector<std::string>{std::string(OV_KELVO_EVENT_TAG) + OV_KELVO_EVENT_SEP + "status"});
    EXPECT_EQ(zt_status(), "This app is no longer connected to a Kelvo wallet.\n");
    EXPECT_EQ(zt_read(path("wallets.json")), wallets);  // Kelvo's files are not touched
    EXPECT_EQ(zt_read(wallet_file("w1")), wallet);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_FALSE(ov_kelvo_wallet_load());  // nothing bound any more
    }
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "");
}

TEST_F(ConnectTest, DisconnectWithoutBindFile)
{
    // A missing bind file is no error, and repeating the disconnect also succeeds.
    EXPECT_EQ(ov_kelvo_disconnect(), "success");
    EXPECT_EQ(zt_status(), "This app is no longer connected to a Kelvo wallet.\n");
    EXPECT_EQ(ov_kelvo_disconnect(), "success");
}

TEST_F(ConnectTest, DisconnectOutsideAppModeKeepsTheBinding)
{
    bind("w1");
    // Outside app mode a disconnect still counts a wipe, but the bind file and the held id w1 both
    // remain.
    ov_kelvo_app_mode = false;
    const uint32_t generation = ov_kelvo_wallet_generation.load();
    EXPECT_EQ(ov_kelvo_disconnect(), "success");
    EXPECT_TRUE(zt_exists(bind_path()));
    EXPECT_EQ(held_id(), "w1");
    EXPECT_EQ(ov_kelvo_wallet_generation.load(), generation + 1);
}

TEST_F(ConnectTest, ConnectAfterDisconnectAsksKelvoAgain)
{
    // The first connect uses the bound w1 without asking. After the disconnect nothing is bound,
    // so the second connect asks the approver, which names w6.
    bind("w1");
    EXPECT_EQ(ov_kelvo_connect(), "success");
    EXPECT_EQ(ov_kelvo_disconnect(), "success");
    OvKelvoApprover kelvo(data_, {K::approve, "w6", ""});
    EXPECT_EQ(ov_kelvo_connect(), "success");
    EXPECT_EQ(kelvo.requests().size(), 1u);
    EXPECT_EQ(ov_kelvo_read_bind_id(), "w6");
}
