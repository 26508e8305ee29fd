/*
 * Tests the worker result queue and the running-worker counter. record_post stands in for window
 * posting: it logs each post under a mutex and fails once window_alive is false, which simulates a
 * destroyed window. Results are queued with ui_queue_post and claimed by message id with
 * ui_queue_take, and the posted message itself carries no data. SetUp and TearDown clear the queue
 * and swap the poster so each test starts empty.
 */
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Posted {
    unsigned message;
    uintptr_t wparam;
    intptr_t lparam;
};
// Guards posted; record_post appends to it under this lock.
std::mutex posted_mutex;
std::vector<Posted> posted;
std::atomic<bool> window_alive{true};

// Returning false acts like a failed post to a window that is gone.
bool record_post(unsigned message, uintptr_t wparam, intptr_t lparam)
{
    if (!window_alive) return false;
    std::lock_guard<std::mutex> lock(posted_mutex);
    posted.push_back({message, wparam, lparam});
    return true;
}

class UiWorkerQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing first keeps results left by an earlier test from being taken here.
        ui_queue_clear_for_test();
        window_alive = true;
        posted.clear();
        ui_queue_set_poster(record_post);
    }
    void TearDown() override
    {
        // Lifted so later tests can start workers. The poster is reset to nullptr so no later post
        // lands in this test's vector.
        ui_refuse_worker_starts_for_test(false);
        ui_queue_set_poster(nullptr);
        ui_queue_clear_for_test();
    }
};

// The text and row count make each result recognisable once it is taken.
UiWorkerResult book_result(const std::string& err, size_t rows)
{
    UiWorkerResult r;
    r.message = ui_msg_book_loaded;
    r.text = err;
    r.book_rows.resize(rows);
    return r;
}

TEST_F(UiWorkerQueue, PostsCarryNoPointersAndEachResultIsTakenOnce)
{
    ui_queue_post(book_result("", 3));
    UiWorkerResult status;
    status.message = ui_msg_status_text;
    status.text = "Loading...";
    ui_queue_post(status);
    ASSERT_EQ(posted.size(), 2u);
    for (const Posted& p : posted) {
        // All data stays in the queue, and the message only tells the window to come and take it.
        EXPECT_EQ(p.wparam, 0u);
        EXPECT_EQ(p.lparam, 0);
    }
    UiWorkerResult out;
    ASSERT_TRUE(ui_queue_take(ui_msg_book_loaded, out));
    EXPECT_EQ(out.book_rows.size(), 3u);
    EXPECT_FALSE(ui_queue_take(ui_msg_book_loaded, out)) << "a second message for one result finds nothing";
    ASSERT_TRUE(ui_queue_take(ui_msg_status_text, out));
    EXPECT_EQ(out.text, "Loading...");
}

TEST_F(UiWorkerQueue, AForgedMessageFindsNothingOfEveryKind)
{
    UiWorkerResult out;
    // With an empty queue, every message id in the range finds nothing.
    for (unsigned m = ui_msg_connect_done; m <= ui_msg_history_loaded; ++m) EXPECT_FALSE(ui_queue_take(m, out)) << m;
    ui_queue_post(book_result("error: x", 0));
    // Taking by another id leaves the book result queued, so the size stays 1.
    EXPECT_FALSE(ui_queue_take(ui_msg_connect_done, out)) << "another kind's result is not taken";
    EXPECT_EQ(ui_queue_size(), 1u);
}

TEST_F(UiWorkerQueue, ResultsOfOneKindComeOutInOrder)
{
    ui_queue_post(book_result("first", 0));
    ui_queue_post(book_result("second", 0));
    UiWorkerResult out;
    ASSERT_TRUE(ui_queue_take(ui_msg_book_loaded, out));
    EXPECT_EQ(out.text, "first");
    ASSERT_TRUE(ui_queue_take(ui_msg_book_loaded, out));
    EXPECT_EQ(out.text, "second");
}

TEST_F(UiWorkerQueue, AResultNobodyCanBeToldOfIsDropped)
{
    window_alive = false;
    ui_queue_post(book_result("", 2));
    // When the poster fails, the result is not kept.
    EXPECT_EQ(ui_queue_size(), 0u);
    EXPECT_FALSE(ui_queue_post_values(ui_msg_wallet_status, 1, 500));
}

TEST_F(UiWorkerQueue, WorkersAreCountedWhileTheyRun)
{
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    // Counts are compared with before rather than with zero.
    const int before = ui_workers_running();
    for (int i = 0; i < 3; ++i) {
        // Each worker blocks until release, so all three must be counted at once.
        ASSERT_TRUE(ui_start_worker([&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++done;
        }));
    }
    EXPECT_EQ(ui_workers_running(), before + 3);
    release = true;
    // Polls for up to about 2000 ms while the threads finish and the count drops back.
    for (int i = 0; i < 2000 && ui_workers_running() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ui_workers_running(), before);
    EXPECT_EQ(done.load(), 3);
}

TEST_F(UiWorkerQueue, ARefusedStartRunsNothingAndCountsNothing)
{
    // With starts refused, ui_start_worker returns false, the lambda never runs and the count is
    // unchanged.
    ui_refuse_worker_starts_for_test(true);
    bool ran = false;
    const int before = ui_workers_running();
    EXPECT_FALSE(ui_start_worker([&] { ran = true; }));
    EXPECT_EQ(ui_workers_running(), before);
    EXPECT_FALSE(ran);
}

}  // namespace
