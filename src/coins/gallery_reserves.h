// The family gallery's reserves, read only: a picture coin and its certificate coin shown in a
// gallery spot, with a price and an expiry, in <data>/gallery/reserves_<tag>.json (the tag of
// ov_kelvo_reserve_file_tag). Coin selection skips the coins of every unexpired reserve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GalleryReserve {
    std::string pic_utxo;   // ov_kelvo_utxo_key form
    std::string cert_utxo;  // ov_kelvo_utxo_key form
    std::string pic;
    std::string cert;
    int64_t price_sats = -1;
    int64_t exp = 0;        // Unix seconds; 0 or less: no expiry
    int32_t spot = 0;
};

// The file of the bound wallet ("none" when none is bound); creates the folder. Takes
// ov_kelvo_state_lock briefly for the wallet id.
std::string ov_kelvo_gallery_reserves_path();
// The reserves in file order, read from the first JSON value of the file (text after it is
// ignored); the reading ends at an element that is not a reserve, keeping those before it.
// A missing or unparsable file gives none. Always true.
bool ov_kelvo_load_gallery_reserves(std::vector<GalleryReserve>& reserves);
// True when a reserve that has not expired (exp 0 or less, or not before the current Unix
// second) holds the coin as its picture or certificate.
bool ov_kelvo_is_gallery_reserved(const std::string& txid, int32_t vout);
