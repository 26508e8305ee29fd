// A stand-in for Kelvo's side of the connect handshake inside the test process: a thread that
// watches <data>/connect for new *.req.json files and answers each one as its scenario says.
// The connect tests install ov_test_connect_wait as the handshake's wait, so a scenario can
// tell how many times the reply has been read.
#pragma once

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

struct OvKelvoScenario {
    enum Kind {
        approve,                // {"ok": true, "wallet_id": wallet_id}
        approve_without_id,     // {"ok": true}
        deny,                   // {"ok": false}
        silent,                 // never answers
        raw,                    // writes `reply` as it is, once
        partial_then_approve,   // writes the first half of an approval, completes it two reads later
    };
    Kind kind = silent;
    std::string wallet_id;
    std::string reply;
};

// Polls the reply waits of the handshake have made (ov_test_connect_wait).
extern std::atomic<int> ov_test_connect_polls;
// The handshake wait for tests: holds while a live approver has not yet written its answer (or,
// when silent, read the request), then counts the poll and yields for at most a millisecond.
void ov_test_connect_wait(int interval_ms);

class OvKelvoApprover {
public:
    // Starts watching <data_dir>/connect; answers every request that appears from now on.
    OvKelvoApprover(const std::string& data_dir, const OvKelvoScenario& scenario);
    // Stops and joins the thread.
    ~OvKelvoApprover();
    OvKelvoApprover(const OvKelvoApprover&) = delete;
    OvKelvoApprover& operator=(const OvKelvoApprover&) = delete;

    // The requests seen so far, parsed (a request that did not parse is recorded as null).
    std::vector<nlohmann::json> requests() const;
    // True once a reply for every request seen has been completed (for partial scenarios).
    bool idle() const { return pending_.load() == 0; }

private:
    void run();
    void answer(const std::string& id);
    // Marks this approver's first answer as written (or, when silent, the request as read), once.
    void settle_answer();

    std::string dir_;
    OvKelvoScenario scenario_;
    mutable std::mutex mutex_;  // guards seen_, requests_
    std::vector<std::string> seen_;
    std::vector<nlohmann::json> requests_;
    std::atomic<int> pending_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> owes_answer_{false};
    std::thread thread_;
};
