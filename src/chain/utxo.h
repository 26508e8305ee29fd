// A coin as the chain services list it.
#pragma once

#include <cstdint>
#include <string>

struct OvKelvoUtxo {
    std::string txid;     // as the service wrote it (case kept)
    int32_t vout = 0;
    int64_t satoshis = 0; // at least 1
    int32_t height = -1;  // 0 unconfirmed, -1 not given
};
