// One accepted post of the book, as gathering hands it to the replays of the book and the
// trade history.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct TovaniBookPost {
    std::string txid;            // 64 lower-case hex digits
    nlohmann::json payload;      // the signed post payload
    nlohmann::json tx;           // the transaction JSON it was read from
    int64_t ts = 0;              // post time, Unix seconds, above 0
    bool digest_bound = false;   // its "enc_pub" is the digest of its trade fields
};
