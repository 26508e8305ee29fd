#include "support/kelvo_approver.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

std::atomic<int> ov_test_connect_polls{0};

void ov_test_connect_wait(int interval_ms)
{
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
    thread_ = std::thread([this] { run(); });
}

OvKelvoApprover::~OvKelvoApprover()
{
    stop_ = true;
    thread_.join();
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
        return;
    case OvKelvoScenario::approve_without_id:
        write_whole(reply, "{\"ok\": true}");
        return;
    case OvKelvoScenario::deny:
        write_whole(reply, "{\"ok\": false}");
        return;
    case OvKelvoScenario::silent:
        return;
    case OvKelvoScenario::raw:
        write_in_place(reply, scenario_.reply);
        return;
    case OvKelvoScenario::partial_then_approve:
        break;
    }
    const std::string text = approval.dump(2);
    pending_.fetch_add(1);
    write_in_place(reply, text.substr(0, text.size() / 2));
    // Every read that starts after this sample sees the half; two more waits mean that at
    // least one such read has finished.
    const int sample = ov_test_connect_polls.load();
    while (!stop_ && ov_test_connect_polls.load() < sample + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    write_in_place(reply, text);
    pending_.fetch_sub(1);
}
