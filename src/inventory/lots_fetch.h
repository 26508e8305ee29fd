// What the 1Sat index answered for one watch address during a lots run.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// One per watch address, made in watch-address order before the fetch threads start; each
// thread writes only its own record.
struct OvKelvoIndexFetch {
    std::string address;
    std::string txos_body;                            // raw unspent-txos answer, parsed at assembly
    nlohmann::json tokens = nlohmann::json::array();  // the BSV-20 answer; empty until answered
    bool txos_ok = false;                             // the unspent-txos request succeeded
    bool tokens_ok = false;                           // the BSV-20 request answered with an array
};
