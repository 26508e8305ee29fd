#include "support/kelvo_approver.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

std::atomic<int> ov_test_connect_polls{0};

namespace {
// Answers an approver still owes: a wait does not count as a poll until the answer is on disk
// (for a silent approver: until it has read the request), so a handshake with few polls cannot
// run out before a slow (sanitized, emulated, starved) approver has acted, and a time-out case
// really reads the reply it is about.
std::atomic<int> answers_due{0};
} // namespace

void ov_test_connect_wait(int interval_ms)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers_due.load() > 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ov_test_connect_polls.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(interval_ms, 1)));
}

namespace {

const std::string REQ_SUFFIX = ".req.json";

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// In place, as a writer that is slow or interrupted would leave it.
void write_in_place(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Complete in one step, as Kelvo should write it.
void write_whole(const fs::path& p, const std::string& bytes)
{
    fs::path tmp = p;
    tmp += ".part";
    write_in_place(tmp, bytes);
    std::error_code ec;
    fs::rename(tmp, p, ec);
}

} // namespace

OvKelvoApprover::OvKelvoApprover(const std::string& data_dir, const OvKelvoScenario& scenario)
    : dir_(data_dir + "/connect"), scenario_(scenario)
{
    owes_answer_ = true;
    answers_due.fetch_add(1);
    thread_ = std::thread([this] { run(); });
}

OvKelvoApprover::~OvKelvoApprover()
{
    stop_ = true;
    thread_.join();
    settle_answer();
}

void OvKelvoApprover::settle_answer()
{
    if (owes_answer_.exchange(false)) answers_due.fetch_sub(1);
}

std::vector<json> OvKelvoApprover::requests() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

void OvKelvoApprover::run()
{
    while (!stop_) {
        std::error_code ec;
        std::vector<std::string> fresh;
        for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!ends_with(name, REQ_SUFFIX)) continue;
            const std::string id = name.substr(0, name.size() - REQ_SUFFIX.size());
            std::lock_guard<std::mutex> guard(mutex_);
            if (std::find(seen_.begin(), seen_.end(), id) != seen_.end()) continue;
            seen_.push_back(id);
            json parsed;
            try {
                parsed = json::parse(read_all(it->path()));
            } catch (const json::exception&) {
                parsed = nullptr;
            }
            requests_.push_back(parsed);
            fresh.push_back(id);
        }
        for (const std::string& id : fresh) answer(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void OvKelvoApprover::answer(const std::string& id)
{
    const fs::path reply = fs::path(dir_) / (id + ".rep.json");
    json approval = {{"ok", true}, {"wallet_id", scenario_.wallet_id}};
    switch (scenario_.kind) {
    case OvKelvoScenario::approve:
        write_whole(reply, approval.dump());
        settle_answer();
        return;
    case OvKelvoScenario::approve_without_id:
        write_whole(reply, "{\"ok\": true}");
        settle_answer();
        return;
    case OvKelvoScenario::deny:
        write_whole(reply, "{\"ok\": false}");
        settle_answer();
        return;
    case OvKelvoScenario::silent:
        settle_answer();
        return;
    case OvKelvoScenario::raw:
        write_in_place(reply, scenario_.reply);
        settle_answer();
        return;
    case OvKelvoScenario::partial_then_approve:
        break;
    }
    const std::string text = approval.dump(2);
    pending_.fetch_add(1);
    write_in_place(reply, text.substr(0, text.size() / 2));
    settle_answer();
    // Every read that starts after this sample sees the half; two more waits mean that at
    // least one such read has finished.
    const int sample = ov_test_connect_polls.load();
    while (!stop_ && ov_test_connect_polls.load() < sample + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    write_in_place(reply, text);
    pending_.fetch_sub(1);
}
