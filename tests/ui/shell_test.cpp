// The main window's reducer: who may start what while busy, what each worker result does to
// the rows, the status line and the timers, and the wallet header's texts.
#include "base/held.h"
#include "base/held_view.h"
#include "ui/model/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = UiShellEffectKind;
using Effects = std::vector<UiShellEffect>;

// Sixty-four lower-case hex characters, the form in which a pending listing txid is stored after
// lower-casing.
const std::string kTxid(64, 'a');
const std::string kUserKey = "02abcdef";

// An env with a connected wallet, a paymail, an address, a balance of 5000 and kUserKey. It is the
// fixture's default and is used in most cases.
UiShellEnv connected_env()
{
    UiShellEnv env;
    env.connected = true;
    env.paymail = "ann@example.test";
    env.address = "1Ann";
    env.balance = 5000;
    env.user_key = kUserKey;
    env.product_page = "https://product.example.test/page";
    return env;
}

// A book row whose outpoint is its txid with index 0. The pubkey defaults to one other than
// kUserKey, so the row is not the user's own.
TovaniListingRow listing(const std::string& txid, const std::string& status, const std::string& pubkey = "02other")
{
    TovaniListingRow r;
    r.txid = txid;
    r.status = status;
    r.pubkey = pubkey;
    r.utxo = txid + "_0";
    return r;
}

// An own live listing with one short offer: the alert's case.
TovaniListingRow offered_listing(const std::string& txid)
{
    TovaniListingRow r = listing(txid, "live", kUserKey);
    TovaniOffer o;
    o.offer = "short";
    r.offers.push_back(o);
    return r;
}

UiShellEvent event(UiShellEventKind kind)
{
    UiShellEvent e;
    e.kind = kind;
    return e;
}

UiShellEvent timer(int id)
{
    UiShellEvent e = event(UiShellEventKind::timer);
    e.timer_id = id;
    return e;
}

// An empty error text goes with a successful load. A non-empty one is carried in text as the
// load's failure.
UiShellEvent book_loaded(std::vector<TovaniListingRow> rows, const std::string& error = "")
{
    UiShellEvent e = event(UiShellEventKind::book_loaded);
    e.book_rows = std::move(rows);
    e.text = error;
    return e;
}

// listing_post marks the result as coming from a listing post. The awaited-listing tests set it
// together with list_post.
UiShellEvent action_done(UiShellAction action, const std::string& text, bool listing_post = false)
{
    UiShellEvent e = event(UiShellEventKind::action_done);
    e.action = action;
    e.text = text;
    e.listing_post = listing_post;
    return e;
}

UiShellEvent start(UiShellAction action)
{
    UiShellEvent e = event(UiShellEventKind::start_action);
    e.action = action;
    return e;
}

size_t count(const Effects& fx, Kind kind)
{
    size_t n = 0;
    for (const auto& e : fx) n += e.kind == kind;
    return n;
}

size_t workers(const Effects& fx, UiShellWorker worker)
{
    size_t n = 0;
    for (const auto& e : fx) n += e.kind == Kind::start_worker && e.worker == worker;
    return n;
}

// Matches on id, which holds a timer id for timer effects and a control id for enable_control.
// That is why it also checks that control 1017 or 1018 is enabled.
bool has_timer(const Effects& fx, Kind kind, int id)
{
    for (const auto& e : fx) {
        if (e.kind == kind && e.id == id) return true;
    }
    return false;
}

// The status line's last text in the effects; "" when none was set.
std::string status(const Effects& fx)
{
    std::string last;
    for (const auto& e : fx) {
        if (e.kind == Kind::set_status) last = e.text;
    }
    return last;
}

// Returns the first effect of that kind as a pointer into fx, so the pointer is valid only while
// fx lives.
const UiShellEffect* find(const Effects& fx, Kind kind)
{
    for (const auto& e : fx) {
        if (e.kind == kind) return &e;
    }
    return nullptr;
}

// state persists across run calls within one test, so each test plays a sequence of events against
// the same reducer state. env can be changed between calls.
class ShellTest : public ::testing::Test {
protected:
    UiShellState state;
    UiShellEnv env = connected_env();

    // Each call returns only the effects of that one event. Nothing applies them, so the
    // assertions read the effects and the state directly.
    Effects run(UiShellEvent e) { return ui_shell_reduce(state, std::move(e), env); }
    // A silent load started by the 30-second tick.
    void start_silent_load()
    {
        // The reload tick starts a load only while the wallet is connected, the interface is idle
        // and no silent load is running. This holds for a fresh fixture and after any finished
        // load.
        const Effects fx = run(timer(ui_timer_reload));
        ASSERT_EQ(workers(fx, UiShellWorker::book_load), 1u);
        ASSERT_TRUE(state.silent_reload);
    }
};

TEST_F(ShellTest, CreationLoadsTheBookVisiblyAndArmsTheReloadButNoRetry)
{
    // Creation starts the book load, the wallet status and the update check together. The load is
    // visible: the interface is busy with book_load and a status text is shown.
    const Effects fx = run(event(UiShellEventKind::created));
    EXPECT_EQ(workers(fx, UiShellWorker::book_load), 1u);
    EXPECT_EQ(workers(fx, UiShellWorker::wallet_status), 1u);
    EXPECT_EQ(workers(fx, UiShellWorker::update_check), 1u);
    EXPECT_TRUE(has_timer(fx, Kind::set_timer, ui_timer_reload));
    EXPECT_TRUE(state.busy);
    EXPECT_EQ(state.busy_action, UiShellAction::book_load);
    EXPECT_EQ(status(fx), "Loading the book (QX, then WhatsOnChain if needed)");
    // The start-up load awaits no listing, so it arms no retry.
    const Effects loaded = run(book_loaded({listing("t1", "live")}));
    EXPECT_FALSE(has_timer(loaded, Kind::set_timer, ui_timer_awaited));
    EXPECT_EQ(status(loaded), "Book: 1 listing. Double-click a row for the list tx");
    EXPECT_FALSE(state.busy);
    // The finished load releases reserves exactly once. The failed loads below release none.
    EXPECT_EQ(count(loaded, Kind::release_reserves), 1u);
}

TEST_F(ShellTest, RefreshTwiceStartsOneLoad)
{
    const Effects first = run(event(UiShellEventKind::refresh_pressed));
    EXPECT_EQ(workers(first, UiShellWorker::book_load), 1u);
    // busy_button records 1005 for a refresh, and the refused second press leaves it untouched.
    EXPECT_EQ(state.busy_button, 1005);
    const Effects second = run(event(UiShellEventKind::refresh_pressed));
    EXPECT_EQ(workers(second, UiShellWorker::book_load), 0u);
    EXPECT_EQ(status(second), "Already working");
    EXPECT_EQ(count(second, Kind::start_worker), 0u);  // no wallet status either
    EXPECT_EQ(count(second, Kind::set_header), 0u);
    EXPECT_TRUE(state.busy);
    EXPECT_EQ(state.busy_button, 1005);
}

TEST_F(ShellTest, RefreshDuringASilentLoadDoesNothingAndTheSilentResultRefills)
{
    start_silent_load();
    // A silent load does not set busy, yet the press still starts nothing and sets no status.
    const Effects pressed = run(event(UiShellEventKind::refresh_pressed));
    EXPECT_EQ(workers(pressed, UiShellWorker::book_load), 0u);
    EXPECT_EQ(count(pressed, Kind::set_status), 0u);
    EXPECT_FALSE(state.busy);
    const Effects loaded = run(book_loaded({listing("t1", "live"), listing("t2", "live")}));
    EXPECT_EQ(count(loaded, Kind::refill_list), 1u);
    EXPECT_EQ(count(loaded, Kind::set_status), 0u);  // silent
    EXPECT_EQ(state.book_rows.size(), 2u);
    EXPECT_FALSE(state.silent_reload);
}

TEST_F(ShellTest, TheReloadTickSkipsWhileBusySilentOrUnconnected)
{
    struct Case {
        const char* name;
        bool connected, busy, silent;
        bool loads;
    };
    const Case cases[] = {
        {"idle and connected", true, false, false, true},
        {"busy", true, true, false, false},
        {"silent load running", true, false, true, false},
        {"not connected", false, false, false, false},
    };
    for (const Case& c : cases) {
        UiShellState s;
        s.busy = c.busy;
        // busy_action is set together with busy, so each case's state looks like one that starting
        // an action would have left.
        s.busy_action = c.busy ? UiShellAction::cancel : UiShellAction::none;
        s.silent_reload = c.silent;
        UiShellEnv e = connected_env();
        e.connected = c.connected;
        // Each case gets its own state and env, so nothing leaks between cases. No case writes the
        // status line, whether it loads or not.
        const Effects fx = ui_shell_reduce(s, timer(ui_timer_reload), e);
        EXPECT_EQ(workers(fx, UiShellWorker::book_load), c.loads ? 1u : 0u) << c.name;
        EXPECT_EQ(count(fx, Kind::set_status), 0u) << c.name;
        EXPECT_EQ(s.busy, c.busy) << c.name;
    }
}

TEST_F(ShellTest, AFailedSilentLoadKeepsTheRowsAndReleasesNothing)
{
    run(event(UiShellEventKind::refresh_pressed));
    run(book_loaded({listing("t1", "live"), listing("t2", "live")}));
    // The selection is set by hand to check two things: a failed reload keeps it, and a later good
    // reload clears it once t2 is gone.
    state.selected_txid = "t2";
    start_silent_load();
    // The worker's own error text is not shown. A failed silent load reports the generic reload
    // failure instead.
    const Effects failed = run(book_loaded({}, "error: QX unreachable"));
    EXPECT_EQ(state.book_rows.size(), 2u);
    EXPECT_EQ(state.selected_txid, "t2");
    EXPECT_EQ(count(failed, Kind::release_reserves), 0u);
    EXPECT_EQ(count(failed, Kind::refill_list), 0u);
    EXPECT_EQ(status(failed), "error: book reload failed");
    // The next good reload takes the stale error off the line.
    start_silent_load();
    const Effects good = run(book_loaded({listing("t1", "live")}));
    EXPECT_EQ(status(good), "Book: 1 listing. Double-click a row for the list tx");
    EXPECT_EQ(count(good, Kind::release_reserves), 1u);
    // The good reload has only t1, so the selection on t2 finds no row and is cleared.
    EXPECT_EQ(state.selected_txid, "");  // t2 is gone
}

TEST_F(ShellTest, AFailedVisibleLoadShowsItsErrorAndReplacesTheRows)
{
    // Unlike the silent case, a visible failure replaces the preset row with the empty result and
    // shows the worker's text word for word.
    state.book_rows = {listing("t1", "live")};
    run(event(UiShellEventKind::refresh_pressed));
    const Effects fx = run(book_loaded({}, "error: book load failed"));
    EXPECT_TRUE(state.book_rows.empty());
    EXPECT_EQ(status(fx), "error: book load failed");
    EXPECT_EQ(count(fx, Kind::release_reserves), 0u);
    EXPECT_FALSE(state.busy);
}

TEST_F(ShellTest, TheAlertNoticeFiresOnItsRisingEdgeOnly)
{
    start_silent_load();
    // The alert fires on the change from no offer to an offer on an own live listing. It sets the
    // status, the alert timer and offer_alert.
    const Effects rose = run(book_loaded({offered_listing("t1")}));
    EXPECT_EQ(status(rose), "Someone offered on your listing");
    EXPECT_TRUE(has_timer(rose, Kind::set_timer, ui_timer_alert));
    EXPECT_TRUE(state.offer_alert);
    start_silent_load();
    // The same offered book again is no rising edge, so neither the status nor the alert timer is
    // touched.
    const Effects again = run(book_loaded({offered_listing("t1")}));
    EXPECT_EQ(count(again, Kind::set_status), 0u);
    EXPECT_FALSE(has_timer(again, Kind::set_timer, ui_timer_alert));
    // One alert tick leaves alert_phase false and asks for exactly one redraw of the alert.
    const Effects flash = run(timer(ui_timer_alert));
    EXPECT_FALSE(state.alert_phase);
    EXPECT_EQ(count(flash, Kind::redraw_alert), 1u);
    start_silent_load();
    // The own listing without offers ends the alert: the timer is killed and both flags are
    // cleared.
    const Effects gone = run(book_loaded({listing("t1", "live", kUserKey)}));
    EXPECT_TRUE(has_timer(gone, Kind::kill_timer, ui_timer_alert));
    EXPECT_FALSE(state.offer_alert);
    EXPECT_FALSE(state.alert_flashing);
}

TEST_F(ShellTest, AnAwaitedListingIsRetriedTwiceThenDropped)
{
    run(start(UiShellAction::list_post));
    // An upper-case txid in the result checks that the awaited txid is lower-cased, while the note
    // keeps the text as it was given.
    const std::string upper(64, 'A');
    const Effects done = run(action_done(UiShellAction::list_post, "success: " + upper, true));
    EXPECT_EQ(state.pending_listing_txid, kTxid);  // lower-cased
    const UiShellEffect* note = find(done, Kind::show_note);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title, "Zelmar Tovani");
    EXPECT_EQ(note->txids, std::vector<std::string>{upper});
    EXPECT_EQ(workers(done, UiShellWorker::book_load), 1u);  // the visible reload
    // The listing shows up only as expired, so each load counts one retry and arms the awaited
    // timer. Each tick kills that timer before it starts a silent load.
    for (int retry = 1; retry <= 2; ++retry) {
        const Effects loaded = run(book_loaded({listing(kTxid, "expired")}));
        EXPECT_TRUE(has_timer(loaded, Kind::set_timer, ui_timer_awaited)) << retry;
        EXPECT_EQ(state.pending_retries, retry);
        const Effects tick = run(timer(ui_timer_awaited));
        ASSERT_FALSE(tick.empty());
        EXPECT_EQ(tick.front().kind, Kind::kill_timer);
        EXPECT_EQ(workers(tick, UiShellWorker::book_load), 1u) << retry;
        EXPECT_TRUE(state.silent_reload);
    }
    // After two retries, a third load without the listing arms nothing and drops the pending txid.
    const Effects last = run(book_loaded({}));
    EXPECT_FALSE(has_timer(last, Kind::set_timer, ui_timer_awaited));
    EXPECT_EQ(state.pending_listing_txid, "");
}

TEST_F(ShellTest, AnAwaitedListingFoundLiveEndsTheWait)
{
    // The txid is set directly, so this load is the first to look for it. Finding it live clears
    // the wait without any retry timer.
    state.pending_listing_txid = kTxid;
    start_silent_load();
    const Effects fx = run(book_loaded({listing(kTxid, "live")}));
    EXPECT_FALSE(has_timer(fx, Kind::set_timer, ui_timer_awaited));
    EXPECT_EQ(state.pending_listing_txid, "");
}

TEST_F(ShellTest, TheRetryTickLoadsNothingWhileBusy)
{
    state.pending_listing_txid = kTxid;
    // A running cancel keeps the interface busy, so the tick only kills its timer and the wait
    // starts no reload.
    run(start(UiShellAction::cancel));
    const Effects fx = run(timer(ui_timer_awaited));
    EXPECT_TRUE(has_timer(fx, Kind::kill_timer, ui_timer_awaited));
    EXPECT_EQ(workers(fx, UiShellWorker::book_load), 0u);
}

TEST_F(ShellTest, SuccessWithoutATxidAwaitsNothing)
{
    run(start(UiShellAction::list_post));
    // "success" with no txid after it shows a note with no txid buttons and the plain text, and
    // nothing is awaited.
    const Effects fx = run(action_done(UiShellAction::list_post, "success", true));
    EXPECT_EQ(state.pending_listing_txid, "");
    const UiShellEffect* note = find(fx, Kind::show_note);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->txids.empty());
    EXPECT_EQ(note->text, "success");
}

TEST_F(ShellTest, AnActionResultWithoutTextSaysDoneAndShowsNoNote)
{
    run(start(UiShellAction::buy_offer));
    UiShellEvent e = action_done(UiShellAction::buy_offer, "");
    // With has_text false the result shows no note. The wallet status and the book reload still
    // start, and busy passes to the book load.
    e.has_text = false;
    const Effects fx = run(e);
    EXPECT_EQ(count(fx, Kind::show_note), 0u);
    EXPECT_EQ(workers(fx, UiShellWorker::wallet_status), 1u);
    EXPECT_EQ(workers(fx, UiShellWorker::book_load), 1u);
    EXPECT_EQ(state.busy_action, UiShellAction::book_load);
}

TEST_F(ShellTest, AnActionResultDuringASilentLoadAsksForNoSecondLoad)
{
    start_silent_load();
    // The cancel starts while the silent load is running. Its result ends busy but asks for no
    // load, and the silent load's own result then refills the list.
    run(start(UiShellAction::cancel));
    EXPECT_TRUE(state.busy);
    const Effects done = run(action_done(UiShellAction::cancel, "success: cancelled " + kTxid));
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(workers(done, UiShellWorker::book_load), 0u);
    EXPECT_EQ(status(done), "success: cancelled " + kTxid);
    const Effects loaded = run(book_loaded({listing("t1", "cancelled")}));
    EXPECT_EQ(count(loaded, Kind::refill_list), 1u);
    EXPECT_EQ(state.book_rows.size(), 1u);
    EXPECT_FALSE(state.silent_reload);
}

TEST_F(ShellTest, TheBusyButtonCyclesWaitAndGetsItsLabelBack)
{
    // A fill animates button 1017. All controls are disabled except that one, and the busy timer
    // drives its text.
    const Effects on = run(start(UiShellAction::fill));
    EXPECT_EQ(state.busy_button, 1017);
    EXPECT_TRUE(has_timer(on, Kind::set_timer, ui_timer_busy));
    const UiShellEffect* enable = find(on, Kind::enable_controls);
    ASSERT_NE(enable, nullptr);
    EXPECT_FALSE(enable->on);
    EXPECT_TRUE(has_timer(on, Kind::enable_control, 1017));
    std::vector<std::string> texts;
    for (const auto& e : on) {
        if (e.kind == Kind::set_button_text && e.id == 1017) texts.push_back(e.text);
    }
    // Each busy tick gives exactly one set_button_text. After the first "Wait", the expected run
    // goes two dots, three, none, one, two.
    for (int i = 0; i < 5; ++i) {
        const Effects tick = run(timer(ui_timer_busy));
        ASSERT_EQ(tick.size(), 1u);
        texts.push_back(tick[0].text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Wait", "Wait..", "Wait...", "Wait", "Wait.", "Wait.."}));
    // The fill's own result kills the busy timer and gives 1017 its "Complete" label back.
    const Effects off = run(action_done(UiShellAction::fill, "success: " + kTxid));
    EXPECT_TRUE(has_timer(off, Kind::kill_timer, ui_timer_busy));
    bool labelled = false;
    for (const auto& e : off) labelled |= e.kind == Kind::set_button_text && e.id == 1017 && e.text == "Complete";
    EXPECT_TRUE(labelled);
}

TEST_F(ShellTest, TheCurrentTilesCardsRunUnderBusyAndGiveTheLabelBack)
{
    run(book_loaded({listing("t1", "live"), listing("t2", "cancelled")}));
    // The mine cards load runs under busy on button 1018, so a second start is refused like any
    // other.
    const Effects on = run(start(UiShellAction::mine_load));
    EXPECT_EQ(workers(on, UiShellWorker::mine_load), 1u);
    EXPECT_EQ(state.busy_button, 1018);
    EXPECT_TRUE(has_timer(on, Kind::enable_control, 1018));
    EXPECT_EQ(status(on), "Checking your listings and offers");
    EXPECT_EQ(status(run(start(UiShellAction::mine_load))), "Already working");

    // Another action's result leaves the cards' busy state alone.
    run(action_done(UiShellAction::fill, "success"));
    EXPECT_EQ(state.busy_action, UiShellAction::mine_load);

    // Ending the cards load also rewrites the status from the book. Of the two rows, only the live
    // t1 is counted, which gives "1 listing".
    const Effects off = run(event(UiShellEventKind::mine_loaded));
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(has_timer(off, Kind::kill_timer, ui_timer_busy));
    bool labelled = false;
    for (const auto& e : off) labelled |= e.kind == Kind::set_button_text && e.id == 1018 && e.text == "Current";
    EXPECT_TRUE(labelled);
    EXPECT_EQ(status(off), "Book: 1 listing. Double-click a row for the list tx");
    // A second (forged) answer finds nothing to end.
    EXPECT_TRUE(run(event(UiShellEventKind::mine_loaded)).empty());
}

TEST_F(ShellTest, EachConnectResult)
{
    struct Case {
        bool has_text;
        std::string text;
        std::string status;
        bool loads;
    };
    // Only "success" and texts that start with "success:" count, and the match is case-sensitive,
    // so "succes" and "Success" are shown as given. A result with no text at all reads "Connect
    // failed".
    const Case cases[] = {
        {true, "success", "Loading the book (QX, then WhatsOnChain if needed)", true},
        {true, "success: bound", "Loading the book (QX, then WhatsOnChain if needed)", true},
        {true, "succes", "succes", false},
        {true, "Success", "Success", false},
        {true, "error: the user refused", "error: the user refused", false},
        {false, "", "Connect failed", false},
    };
    for (const Case& c : cases) {
        UiShellState s;
        // The connect starts with a disconnected env. The result is reduced with an env whose
        // connection matches whether the case should load.
        UiShellEnv before = connected_env();
        before.connected = false;
        const Effects started = ui_shell_reduce(s, event(UiShellEventKind::connect_pressed), before);
        ASSERT_EQ(workers(started, UiShellWorker::connect), 1u);
        EXPECT_EQ(status(started), "Waiting for Kelvo to approve");
        UiShellEvent e = event(UiShellEventKind::connect_done);
        e.has_text = c.has_text;
        e.text = c.text;
        UiShellEnv after = connected_env();
        after.connected = c.loads;
        const Effects fx = ui_shell_reduce(s, e, after);
        EXPECT_EQ(status(fx), c.status) << c.text;
        EXPECT_EQ(workers(fx, UiShellWorker::book_load), c.loads ? 1u : 0u) << c.text;
        EXPECT_EQ(workers(fx, UiShellWorker::wallet_status), c.loads ? 1u : 0u) << c.text;
        EXPECT_EQ(s.busy, c.loads) << c.text;  // busy again only with the book load
        // Every connect result, good or bad, rewrites the header. Its label follows the env passed
        // in with the result.
        const UiShellEffect* header = find(fx, Kind::set_header);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->connect_label, c.loads ? "Connected" : "Connect");
    }
}

TEST_F(ShellTest, ConnectRefusesWhileBusyAndWhenConnected)
{
    const Effects connected = run(event(UiShellEventKind::connect_pressed));
    // An idle but connected wallet is refused with its own message and starts nothing.
    EXPECT_EQ(status(connected), "Already connected. Unbind to pick another wallet");
    EXPECT_EQ(count(connected, Kind::start_worker), 0u);
    run(start(UiShellAction::report));
    env.connected = false;
    const Effects busy = run(event(UiShellEventKind::connect_pressed));
    EXPECT_EQ(status(busy), "Already working");
    EXPECT_EQ(count(busy, Kind::start_worker), 0u);
    EXPECT_EQ(state.busy_action, UiShellAction::report);
}

TEST_F(ShellTest, EveryStarterRefusesWhileBusy)
{
    // A running connect keeps busy_action at connect, while every starter below, and unbind too,
    // is refused.
    run(start(UiShellAction::connect));
    for (UiShellAction a : {UiShellAction::lots_load, UiShellAction::history_load, UiShellAction::list_post,
                            UiShellAction::cancel, UiShellAction::offer_cancel, UiShellAction::buy_offer,
                            UiShellAction::fill, UiShellAction::report, UiShellAction::complete_check,
                            UiShellAction::connect}) {
        const Effects fx = run(start(a));
        EXPECT_EQ(count(fx, Kind::start_worker), 0u);
        EXPECT_EQ(status(fx), "Already working");
        EXPECT_EQ(state.busy_action, UiShellAction::connect);
    }
    const Effects unbind = run(event(UiShellEventKind::unbind_pressed));
    EXPECT_EQ(count(unbind, Kind::disconnect_wallet), 0u);
    EXPECT_EQ(status(unbind), "Already working");
}

TEST_F(ShellTest, OneActionsResultLeavesAnothersBusy)
{
    run(start(UiShellAction::connect));
    // Results of other kinds (cancel, lots, history, book) leave the connect busy. Only
    // connect_done ends it, clearing busy_button from 1001 to 0.
    run(action_done(UiShellAction::cancel, "success"));
    EXPECT_TRUE(state.busy);
    UiShellEvent lots = event(UiShellEventKind::lots_loaded);
    run(lots);
    UiShellEvent history = event(UiShellEventKind::history_loaded);
    run(history);
    run(book_loaded({}));
    EXPECT_TRUE(state.busy);
    EXPECT_EQ(state.busy_action, UiShellAction::connect);
    EXPECT_EQ(state.busy_button, 1001);
    UiShellEvent done = event(UiShellEventKind::connect_done);
    done.text = "error: declined";
    run(done);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.busy_button, 0);
}

TEST_F(ShellTest, AWorkerThatFailsToStartEndsTheBusyState)
{
    // A history load whose worker fails to start ends busy and enables all controls again.
    run(start(UiShellAction::history_load));
    UiShellEvent failed = event(UiShellEventKind::worker_start_failed);
    failed.worker = UiShellWorker::history_load;
    const Effects fx = run(failed);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.busy_button, 0);
    EXPECT_EQ(status(fx), "error: could not start a worker");
    const UiShellEffect* enable = find(fx, Kind::enable_controls);
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(enable->on);

    // For a silent book load, the failure only clears silent_reload. That is what lets the next
    // reload tick start a load again.
    start_silent_load();
    failed.worker = UiShellWorker::book_load;
    run(failed);
    EXPECT_FALSE(state.silent_reload);
    EXPECT_EQ(workers(run(timer(ui_timer_reload)), UiShellWorker::book_load), 1u);  // the next tick tries again
}

TEST_F(ShellTest, UpdateResults)
{
    struct Case {
        int64_t value;
        int latest;
        bool available;
        std::string label;
    };
    // The reported value is stored minus one. 5 gives 4, which is above the build's 0.003, so an
    // update is available. 4 gives 3, which is equal, so none is.
    const Case cases[] = {
        {0, -1, false, "Version 0.003"},
        {4, 3, false, "Version 0.003"},
        {5, 4, true, "Update available, https://product.example.test/page"},
    };
    for (const Case& c : cases) {
        UiShellState s;
        UiShellEvent e = event(UiShellEventKind::update_result);
        e.value = c.value;
        const Effects fx = ui_shell_reduce(s, e, env);
        EXPECT_EQ(s.latest_version, c.latest) << c.value;
        EXPECT_EQ(s.update_available, c.available) << c.value;
        const UiShellEffect* label = find(fx, Kind::set_version_label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, c.label);
        EXPECT_EQ(count(fx, Kind::ask_update), c.available ? 1u : 0u) << c.value;
        // Clicking the version opens the page only when an update is available.
        const Effects click = ui_shell_reduce(s, event(UiShellEventKind::version_clicked), env);
        EXPECT_EQ(count(click, Kind::open_url), c.available ? 1u : 0u) << c.value;
    }
}

TEST_F(ShellTest, ThePromptOpensThePageOnYesOnly)
{
    UiShellEvent e = event(UiShellEventKind::update_result);
    e.value = 5;
    const UiShellEffect* ask = nullptr;
    const Effects fx = run(e);
    ask = find(fx, Kind::ask_update);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->title, "Zelmar Tovani update");
    EXPECT_EQ(ask->text, "A newer Zelmar Tovani is available.\n\nThis build:  0.003\nLatest:      0.004\n\n"
                         "Open https://product.example.test/page to download it?");
    UiShellEvent answer = event(UiShellEventKind::update_answered);
    // A "no" answer produces no effect. "Yes" produces exactly one open_url with the env's product
    // page.
    EXPECT_TRUE(run(answer).empty());
    answer.yes = true;
    const Effects yes = run(answer);
    ASSERT_EQ(yes.size(), 1u);
    EXPECT_EQ(yes[0].kind, Kind::open_url);
    EXPECT_EQ(yes[0].text, env.product_page);
}

TEST_F(ShellTest, HeaderTexts)
{
    struct Case {
        bool connected;
        std::string paymail, address;
        int64_t balance;
        bool known;
        std::string handle, shown;
    };
    // The handle falls back from paymail to address to "connected". A positive balance shows even
    // when not known, -1 shows "...", and 0 shows only once it is known.
    const Case cases[] = {
        {false, "ann@x.test", "1Ann", 5000, true, "not connected", "-"},
        {true, "ann@x.test", "1Ann", 150000000, false, "ann@x.test", "1.50000000 BSV"},
        {true, "", "1Ann", -1, false, "1Ann", "..."},
        {true, "", "", -1, true, "connected", "..."},
        {true, "", "1Ann", 0, false, "1Ann", "..."},
        {true, "", "1Ann", 0, true, "1Ann", "0.00000000 BSV"},
    };
    for (const Case& c : cases) {
        UiShellEnv e;
        e.connected = c.connected;
        e.paymail = c.paymail;
        e.address = c.address;
        e.balance = c.balance;
        const UiWalletHeader h = ui_wallet_header(e, c.known);
        EXPECT_EQ(h.handle, c.handle);
        EXPECT_EQ(h.balance, c.shown) << c.balance << " " << c.known;
        EXPECT_EQ(h.connect_label, c.connected ? "Connected" : "Connect");
    }
}

TEST_F(ShellTest, AZeroBalanceShowsOnceAStatusRefreshArrived)
{
    // A zero balance is the case that needs balance_known: until the status worker answers, the
    // header shows "...".
    env.balance = 0;
    const Effects before = run(event(UiShellEventKind::header_refresh_pressed));
    EXPECT_EQ(find(before, Kind::set_header)->balance, "...");
    EXPECT_EQ(workers(before, UiShellWorker::wallet_status), 1u);
    EXPECT_FALSE(state.busy);  // the status refresh never makes the interface busy
    const Effects after = run(event(UiShellEventKind::wallet_status));
    EXPECT_EQ(find(after, Kind::set_header)->balance, "0.00000000 BSV");
    // Unbind resets balance_known, so a later zero balance shows "..." again.
    run(event(UiShellEventKind::unbind_pressed));
    EXPECT_FALSE(state.balance_known);
}

TEST_F(ShellTest, UnbindEmptiesTheBookAndTheHeader)
{
    start_silent_load();
    run(book_loaded({offered_listing("t1")}));
    state.selected_txid = "t1";
    // The offered listing sets the alert first, so unbind has an alert timer to kill.
    // disconnect_wallet comes before every other effect.
    const Effects fx = run(event(UiShellEventKind::unbind_pressed));
    ASSERT_FALSE(fx.empty());
    EXPECT_EQ(fx.front().kind, Kind::disconnect_wallet);
    EXPECT_TRUE(state.book_rows.empty());
    EXPECT_EQ(state.selected_txid, "");
    EXPECT_FALSE(state.offer_alert);
    EXPECT_TRUE(has_timer(fx, Kind::kill_timer, ui_timer_alert));
    EXPECT_EQ(count(fx, Kind::refill_list), 1u);
    const UiShellEffect* header = find(fx, Kind::set_header);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->handle, "not connected");
    EXPECT_EQ(header->balance, "-");
    EXPECT_EQ(header->connect_label, "Connect");
    EXPECT_EQ(status(fx), "Unbound. Connect again to pick a wallet in Kelvo");
}

TEST_F(ShellTest, TheStatusLineAnimatesItsDots)
{
    UiShellEvent line = event(UiShellEventKind::status_text);
    // Trailing dots are stripped from the text and then animated by the status timer, one more dot
    // each tick.
    line.text = "Syncing...";
    const Effects fx = run(line);
    EXPECT_TRUE(has_timer(fx, Kind::set_timer, ui_timer_status));
    EXPECT_EQ(status(fx), "Syncing");
    EXPECT_EQ(status(run(timer(ui_timer_status))), "Syncing.");
    EXPECT_EQ(status(run(timer(ui_timer_status))), "Syncing..");
    // The next text replaces the animation. Its trailing dot is stripped, the status timer is
    // killed, and a late tick gives nothing.
    line.text = "Done.";
    const Effects done = run(line);
    EXPECT_TRUE(has_timer(done, Kind::kill_timer, ui_timer_status));
    EXPECT_EQ(status(done), "Done");
    EXPECT_TRUE(run(timer(ui_timer_status)).empty());
    // An event without text changes nothing.
    line.has_text = false;
    EXPECT_TRUE(run(line).empty());
}

TEST_F(ShellTest, LotsAndHistoryResults)
{
    struct Case {
        UiShellEventKind kind;
        UiShellAction action;
        std::string text;
        bool rows;
        Kind opens;
        std::string status;
    };
    const Case cases[] = {
        {UiShellEventKind::lots_loaded, UiShellAction::lots_load, "error: index down", true, Kind::open_list_window,
         "error: index down"},
        {UiShellEventKind::lots_loaded, UiShellAction::lots_load, "", false, Kind::open_list_window,
         "No lots on this wallet yet. Mint or receive in Kelvo first"},
        {UiShellEventKind::lots_loaded, UiShellAction::lots_load, "", true, Kind::open_list_window,
         "Pick a lot and post a listing"},
        {UiShellEventKind::history_loaded, UiShellAction::history_load, "error: no book", true,
         Kind::open_history_window, ""},
        {UiShellEventKind::history_loaded, UiShellAction::history_load, "", true, Kind::open_history_window,
         "History loaded"},
    };
    for (const Case& c : cases) {
        UiShellState s;
        // Each case starts its own action first, so the result has a busy state to end.
        ui_shell_reduce(s, start(c.action), env);
        UiShellEvent e = event(c.kind);
        e.text = c.text;
        // rows fills both lists, and the event kind decides which one the state keeps.
        if (c.rows) {
            e.lots.resize(2);
            e.history_rows.resize(3);
        }
        const Effects fx = ui_shell_reduce(s, e, env);
        EXPECT_FALSE(s.busy) << c.text;
        const bool opened = count(fx, c.opens) == 1;
        const bool note = count(fx, Kind::show_note) == 1;
        if (c.kind == UiShellEventKind::lots_loaded) {
            EXPECT_EQ(s.lots.size(), c.rows ? 2u : 0u);
            EXPECT_EQ(opened, c.rows && c.text.empty()) << c.text;
            EXPECT_FALSE(note);
        } else {
            EXPECT_EQ(s.history_rows.size(), 3u);
            EXPECT_EQ(opened, c.text.empty()) << c.text;
            EXPECT_EQ(note, !c.text.empty()) << c.text;
        }
        // An empty expected status means the event must not touch the status line, as with a
        // history error that shows a note instead.
        if (c.status.empty()) EXPECT_EQ(count(fx, Kind::set_status), 0u) << c.text;
        else EXPECT_EQ(status(fx), c.status);
    }
}

TEST_F(ShellTest, TheCompleteTilesChecksEndInItsWindow)
{
    // The complete check uses button 1017, the same button as fill.
    const Effects on = run(start(UiShellAction::complete_check));
    EXPECT_EQ(state.busy_button, 1017);
    EXPECT_EQ(workers(on, UiShellWorker::complete_check), 1u);
    EXPECT_EQ(status(on), "Checking the offers on your listings");
    // Another action's result leaves it busy.
    run(action_done(UiShellAction::fill, "success: " + kTxid));
    EXPECT_EQ(state.busy_action, UiShellAction::complete_check);
    UiShellEvent checked = event(UiShellEventKind::complete_checked);
    checked.complete_rows.resize(3);
    const Effects done = run(checked);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.busy_button, 0);
    EXPECT_EQ(state.complete_rows.size(), 3u);
    EXPECT_EQ(count(done, Kind::open_complete_window), 1u);
    EXPECT_EQ(status(done), "Pick an offer and press Complete");
    EXPECT_EQ(workers(done, UiShellWorker::book_load), 0u);

    run(start(UiShellAction::complete_check));
    // An error text keeps the window closed, and the status shows it without its trailing dot.
    checked.text = "error: wallet changed.";
    const Effects failed = run(checked);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(count(failed, Kind::open_complete_window), 0u);
    EXPECT_EQ(status(failed), "error: wallet changed");
}

TEST_F(ShellTest, TheSelectionIsAListingTxid)
{
    start_silent_load();
    run(book_loaded({listing("t1", "live"), listing("t2", "live")}));
    UiShellEvent pick = event(UiShellEventKind::selection_changed);
    pick.text = "t2";
    run(pick);
    // A reload that moves the listing keeps it selected by its txid, not by its index.
    start_silent_load();
    // Inserting t0 before the others moves t2 from index 1 to index 2, and the selection follows
    // the txid.
    run(book_loaded({listing("t0", "live"), listing("t1", "live"), listing("t2", "live")}));
    EXPECT_EQ(ui_shell_selected_index(state), 2);
    const Effects open = run(event(UiShellEventKind::row_double_clicked));
    // A double-click gives exactly one effect, which opens the selected txid.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].kind, Kind::open_tx);
    EXPECT_EQ(open[0].text, "t2");
}

TEST_F(ShellTest, CopyTheIdentity)
{
    // The paymail is copied when there is one. With neither paymail nor address there is nothing
    // to copy, and a disconnected wallet gets its own message.
    const Effects fx = run(event(UiShellEventKind::copy_pressed));
    ASSERT_NE(find(fx, Kind::copy_to_clipboard), nullptr);
    EXPECT_EQ(find(fx, Kind::copy_to_clipboard)->text, "ann@example.test");
    EXPECT_EQ(status(fx), "Copied");
    env.paymail.clear();
    env.address.clear();
    EXPECT_EQ(status(run(event(UiShellEventKind::copy_pressed))), "Nothing to copy");
    env.connected = false;
    EXPECT_EQ(status(run(event(UiShellEventKind::copy_pressed))), "Connect Kelvo first");
}

TEST(ShellEnv, FromTheHeldView)
{
    OvKelvoHeldView view;
    view.connected = true;
    view.handle = "ann";
    view.pubkey = kUserKey;
    view.main_address = "1Ann";
    view.display_balance = 42;
    // The paymail is the held handle joined to the given domain with "@". An empty handle leaves
    // it empty.
    const UiShellEnv env = ui_shell_env(view, "example.test", "https://p.test");
    EXPECT_TRUE(env.connected);
    EXPECT_EQ(env.paymail, "ann@example.test");
    EXPECT_EQ(env.address, "1Ann");
    EXPECT_EQ(env.balance, 42);
    EXPECT_EQ(env.user_key, kUserKey);
    view.handle.clear();
    EXPECT_EQ(ui_shell_env(view, "example.test", "").paymail, "");
}

// The window thread reads the held wallet through its snapshot; a worker holding the state
// lock (as a broadcast does while it waits on the network) must not hold the reader up.
TEST(ShellEnv, AHeldViewReadAnswersWhileTheStateLockIsHeld)
{
    // holding tells the main thread that the lock is taken, and release lets the holder finish.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        // The holder keeps ov_kelvo_state_lock locked until release is set.
        std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
        holding = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!holding) std::this_thread::yield();
    // Only the snapshot read and the env build are timed. By this point the holder already owns
    // the lock.
    const auto start = std::chrono::steady_clock::now();
    const auto view = ov_kelvo_held_view();
    const UiShellEnv env = ui_shell_env(*view, "example.test", "");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // This is read before release is set, so it proves the lock was held for the whole read.
    const bool still_held = !release;
    // Release and join come before any ASSERT, so a failing check cannot return while the thread
    // is still joinable.
    release = true;
    holder.join();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(still_held);
    // A read that waited on the lock would never return, because release is set only after it. The
    // 100 ms bound also checks that it answered quickly.
    EXPECT_LT(ms, 100.0);
    (void)env;
}

} // namespace
