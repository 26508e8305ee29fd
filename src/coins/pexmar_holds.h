// The sibling trading app's holds, in <data>/pexmar/reserves_<tag>.json (the tag of
// ov_kelvo_reserve_file_tag): coins it keeps for its trades. Coin selection never spends a
// held coin; this program rewrites the file only to move holds onto a payment's new output.
// Outpoints are compared in their ov_kelvo_utxo_key form on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PexmarHold {
    std::string utxo;  // as the file holds it (not normalised)
    std::string listing;
    std::string trade;
    int64_t sats = 0;
    int64_t cover = 0;
};

// The file of the bound wallet ("none" when none is bound); creates the folder. Takes
// ov_kelvo_state_lock briefly for the wallet id.
std::string ov_kelvo_pexmar_holds_path();
// The holds in file order from the first JSON value of the file (text after it is ignored).
// True with no holds when the file is missing; false (holds empty) when it exists but does not
// read as holds: not JSON, not an object, "holds" not an array, or an element that is not a
// hold. Callers that must not spend held coins refuse to pay on false.
bool ov_kelvo_load_pexmar_holds(std::vector<PexmarHold>& holds);
// Writes the holds (indent 2) through a temporary file; false when not written (old file intact).
bool ov_kelvo_save_pexmar_holds(const std::vector<PexmarHold>& holds);
// True when a hold names the coin. False also when the file does not read (see the load).
bool ov_kelvo_is_pexmar_held(const std::string& txid, int32_t vout);
// Moves every hold that sits on one of the spent outpoints to the new outpoint with the new
// sats and saves; does nothing unless all three arguments are usable and the file reads. A
// failed save is reported through the status hook. Caller holds ov_kelvo_state_lock.
void ov_kelvo_move_pexmar_holds(const std::vector<std::string>& spent, const std::string& new_outpoint,
                                int64_t new_sats);
