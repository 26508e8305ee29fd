/*
 * Tests the hooks: event and balance lines with fields joined by 0x1F, the ending of status texts,
 * emissions dropped without hooks, and ov_kelvo_report_error. It also covers the refusal to
 * deliver encryption keys, hooks called outside their mutex, hooks that emit or swap hooks, and
 * emitting on many threads while the hook changes. The fixture clears both hooks and the collected
 * log before and after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/hooks.h"

namespace {

// The unit separator placed between the fields of an event line.
const std::string US = "\x1F";

// Every line delivered to the log hook, in order.
std::vector<std::string> log_lines;
void collect_log(const std::string& line) { log_lines.push_back(line); }

class HooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_lines.clear();
        ov_kelvo_set_status_hook(nullptr);
        ov_kelvo_set_log_hook(nullptr);
    }
    // Clearing again afterwards keeps later tests from calling this file's hooks.
    void TearDown() override { SetUp(); }
};

// One formatting case: the tag, the kind, three fields and the line expected.
struct EventCase {
    const char* tag;
    const char* kind;
    const char* f1;
    const char* f2;
    const char* f3;
    std::string line;
};

TEST_F(HooksTest, EventLinesDropTrailingEmptyFieldsOnly)
{
    // Only trailing empty fields are dropped. {"T","k","","","z"} keeps both inner empties, and
    // {"T","k","","y",""} ends after y. An empty kind still leaves the separator after the tag.
    const std::vector<EventCase> cases = {
        {"[OV-KELVO]", "status", "", "", "", "[OV-KELVO]" + US + "status"},
        {"[OV-KELVO]", "status", "1Abc", "1500", "hd",
         "[OV-KELVO]" + US + "status" + US + "1Abc" + US + "1500" + US + "hd"},
        {"[OV-KELVO]", "status", "1Abc", "-", "legacy",
         "[OV-KELVO]" + US + "status" + US + "1Abc" + US + "-" + US + "legacy"},
        {"[OV-KELVO]", "paymail", "", "", "", "[OV-KELVO]" + US + "paymail"},
        {"[OV-KELVO]", "paymail", "bob@example.com", "", "", "[OV-KELVO]" + US + "paymail" + US + "bob@example.com"},
        {"[OV-KELVO]", "connect-denied", "timeout", "", "", "[OV-KELVO]" + US + "connect-denied" + US + "timeout"},
        {"T", "k", "", "", "z", "T" + US + "k" + US + US + US + "z"},
        {"T", "k", "", "y", "", "T" + US + "k" + US + US + "y"},
        {"T", "k", "x", "", "z", "T" + US + "k" + US + "x" + US + US + "z"},
        {"T", "", "", "", "", "T" + US},
    };
    for (const EventCase& c : cases) {
        // The line is checked from the formatter directly, then through emission, which must
        // deliver it to the log hook exactly once and unchanged.
        EXPECT_EQ(ov_kelvo_event_line(c.tag, c.kind, c.f1, c.f2, c.f3), c.line) << c.kind << "/" << c.f1 << "/" << c.f2;
        log_lines.clear();
        ov_kelvo_set_log_hook(collect_log);
        ov_kelvo_emit_event(c.tag, c.kind, c.f1, c.f2, c.f3);
        ASSERT_EQ(log_lines.size(), 1u);
        EXPECT_EQ(log_lines[0], c.line);
    }
}

std::vector<std::string> status_seen;
void collect_status(const std::string& text) { status_seen.push_back(text); }

TEST_F(HooksTest, StatusTextsEndInExactlyOneLineFeed)
{
    // Any run of trailing line feeds collapses to one, and a missing one is added. An inner line
    // feed is untouched, "\r\n" stays, and an empty text becomes "\n".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Waiting for Kelvo to approve this app...\n", "Waiting for Kelvo to approve this app...\n"},
        {"error: the wallet file could not be saved.", "error: the wallet file could not be saved.\n"},
        {"two\n\n", "two\n"},
        {"three\n\n\n", "three\n"},
        {"line one\nline two", "line one\nline two\n"},  // only the end is touched
        {"crlf\r\n", "crlf\r\n"},
        {"", "\n"},
        {"\n", "\n"},
    };
    status_seen.clear();
    ov_kelvo_set_status_hook(collect_status);
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        status_seen.clear();
        ov_kelvo_emit_status(text);
        ASSERT_EQ(status_seen.size(), 1u);
        EXPECT_EQ(status_seen[0], line);
    }
}

TEST_F(HooksTest, BalanceLineHasNoKindAndKeepsTheIdField)
{
    // A balance line has no kind: tag, amount, then id. An empty id still leaves the final
    // separator.
    EXPECT_EQ(ov_kelvo_balance_line(123456, "w1700000000000"), "[OV-BALANCE]" + US + "123456" + US + "w1700000000000");
    EXPECT_EQ(ov_kelvo_balance_line(0, ""), "[OV-BALANCE]" + US + "0" + US);
}

TEST_F(HooksTest, WithoutHooksEmissionsAreDropped)
{
    // With no hooks set, nothing reaches log_lines.
    ov_kelvo_emit_status("Waiting for Kelvo to approve this app...\n");
    ov_kelvo_emit_event("[OV-KELVO]", "status");
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(HooksTest, ReportErrorReturnsItsArgumentWithOrWithoutHook)
{
    // The text comes back unchanged. With a log hook set, it is also logged as an "error" event.
    EXPECT_EQ(ov_kelvo_report_error("error: no wallet."), "error: no wallet.");
    EXPECT_TRUE(log_lines.empty());
    ov_kelvo_set_log_hook(collect_log);
    EXPECT_EQ(ov_kelvo_report_error("error: denied."), "error: denied.");
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0], "[OV-KELVO]" + US + "error" + US + "error: denied.");
}

TEST_F(HooksTest, EncryptionKeysAreNeverDelivered)
{
    // Empty, JSON and very long reports are all refused, and err is overwritten with the same text
    // each time.
    for (const std::string& report : std::vector<std::string>{"", "{\"type\":\"report\"}", std::string(5000, 'x')}) {
        std::string err = "unchanged?";
        EXPECT_FALSE(ov_kelvo_load_encryption_keys(report, err));
        EXPECT_EQ(err, "Connect Kelvo");
    }
}

// The hook runs after the hook mutex is released: another thread can take it meanwhile.
std::atomic<int> mutex_free_during_call{-1};
void probe_mutex(const std::string&)
{
    // A separate thread makes the try_lock show whether any thread holds the mutex during the
    // call.
    std::thread other([] {
        const bool got = ov_kelvo_hook_mutex.try_lock();
        if (got) ov_kelvo_hook_mutex.unlock();
        // 1 means the mutex was free and 0 that it was held; -1 is left when the hook never ran.
        mutex_free_during_call = got ? 1 : 0;
    });
    other.join();
}

TEST_F(HooksTest, HooksAreCalledOutsideTheirMutex)
{
    ov_kelvo_set_status_hook(probe_mutex);
    mutex_free_during_call = -1;
    ov_kelvo_emit_status("x\n");
    EXPECT_EQ(mutex_free_during_call, 1);

    ov_kelvo_set_log_hook(probe_mutex);
    mutex_free_during_call = -1;
    ov_kelvo_emit_event("[OV-KELVO]", "status");
    EXPECT_EQ(mutex_free_during_call, 1);
}

// A hook may emit and may store a hook; a hook stored during an emission acts from the next one.
std::vector<std::string> second_seen;
void second_hook(const std::string& text) { second_seen.push_back(text); }
// The fixture left the log hook null, so the log emitted here is dropped, and only the pushed text
// reaches log_lines.
void first_hook(const std::string& text)
{
    log_lines.push_back(text);
    ov_kelvo_set_status_hook(second_hook);
    ov_kelvo_emit_log("from the hook");
}

TEST_F(HooksTest, HookMayEmitAndSwapHooks)
{
    second_seen.clear();
    ov_kelvo_set_status_hook(first_hook);
    ov_kelvo_emit_status("one\n");
    ov_kelvo_emit_status("two\n");
    // Only "one\n" arrives: the second emission reached the hook stored during the first.
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0], "one\n");
    ASSERT_EQ(second_seen.size(), 1u);
    EXPECT_EQ(second_seen[0], "two\n");
}

std::atomic<int> counted{0};
void count_hook(const std::string&) { ++counted; }

// Four threads emit 2000 events each while a fifth toggles the log hook between count_hook and
// null 2000 times.
TEST_F(HooksTest, EmittersOnManyThreadsWhileTheHookChanges)
{
    counted = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) ov_kelvo_emit_event("[OV-KELVO]", "status", std::to_string(i));
        });
    threads.emplace_back([] {
        for (int i = 0; i < 2000; ++i) ov_kelvo_set_log_hook(i % 2 ? count_hook : nullptr);
        // The final store leaves count_hook in place after the toggling.
        ov_kelvo_set_log_hook(count_hook);
    });
    for (std::thread& t : threads) t.join();
    // All threads have joined, so the count no longer changes.
    const int before = counted;
    ov_kelvo_emit_event("[OV-KELVO]", "status");
    // Exactly one more call: the final hook is in place, and one emission calls it once.
    EXPECT_EQ(counted, before + 1);
}

} // namespace
