/*
 * Keeps finished worker results in one mutex-guarded deque and wakes the window through the poster
 * function. The poster is held atomically, so any thread can read it. ui_queue_post queues the
 * result before posting, so the result is already waiting when its message arrives; ui_queue_take
 * removes the first match of a kind. ui_start_worker counts each thread it launches in running.
 */
#include "ui/model/worker_queue.h"

#include "ui/model/test_seams.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::mutex queue_mutex;
std::deque<UiWorkerResult> queue;  // guarded by queue_mutex
std::atomic<UiMessagePoster> poster{nullptr};
std::atomic<int> running{0};
std::atomic<bool> refuse_starts{false};

}  // namespace

void ui_queue_set_poster(UiMessagePoster p)
{
    poster.store(p);
}

bool ui_queue_post_values(unsigned message, uintptr_t wparam, intptr_t lparam)
{
    UiMessagePoster p = poster.load();
    return p && p(message, wparam, lparam);
}

void ui_queue_post(UiWorkerResult result)
{
    const unsigned message = result.message;
    {
        std::lock_guard<std::mutex> lock(queue_mutex);
        queue.push_back(std::move(result));
    }
    if (ui_queue_post_values(message, 0, 0)) return;
    // Nobody will take it: drop the newest result of that kind, which is this one.
    std::lock_guard<std::mutex> lock(queue_mutex);
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        if (it->message == message) {
            // std::next(it).base() turns the reverse iterator into the forward iterator of the
            // same element, which erase needs.
            queue.erase(std::next(it).base());
            break;
        }
    }
}

bool ui_queue_take(unsigned message, UiWorkerResult& out)
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->message == message) {
            out = std::move(*it);
            queue.erase(it);
            return true;
        }
    }
    return false;
}

size_t ui_queue_size()
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    return queue.size();
}

bool ui_start_worker(std::function<void()> body)
{
    if (refuse_starts.load()) return false;
    // The worker is counted before its thread exists, so ui_workers_running never misses a started
    // worker. The count is undone if std::thread throws.
    running.fetch_add(1);
    try {
        std::thread([work = std::move(body)]() {
            work();
            // The count drops only after work has returned.
            running.fetch_sub(1);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        running.fetch_sub(1);
        return false;
    }
}

int ui_workers_running()
{
    return running.load();
}

void ui_refuse_worker_starts_for_test(bool refuse)
{
    refuse_starts.store(refuse);
}

void ui_queue_clear_for_test()
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue.clear();
}
