// TEMPORARY stand-in for ov_pubkey_compressed_hex until chain/address.cpp lands on main;
// delete this file when it does (the two would collide at link time).
#include "chain/address.h"
#include "chain/ec.h"
#include "chain/hex.h"

std::string ov_pubkey_compressed_hex(const std::vector<uint8_t>& pubkey)
{
    if (pubkey.size() == 33 && (pubkey[0] == 0x02 || pubkey[0] == 0x03))
        return ov_hex_encode(pubkey.data(), pubkey.size());
    if (pubkey.size() != 65 || pubkey[0] != 0x04) return {};
    OvPoint point = ov_ec_point_decode(pubkey.data(), pubkey.size());
    if (!point) return {};
    std::vector<uint8_t> compressed = ov_ec_point_encode(point.get(), true);
    return compressed.size() == 33 ? ov_hex_encode(compressed.data(), compressed.size()) : std::string();
}
