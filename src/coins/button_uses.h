// The family button payments' uses, read only: each use records the outpoints its payment
// spent, in <data>/zbutton/nokelvo_<button tag>.json. Coin selection skips those outpoints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ButtonUse {
    std::string id;
    std::string payee;
    int64_t sats = 0;
    std::string message;
    std::string raw;
    std::string txid;
    std::vector<std::string> inputs;  // ov_kelvo_utxo_key form
    bool copied = false;
};

// The bound wallet id ("none" when none is bound) through ov_kelvo_dropping_tag: ASCII
// letters, digits, "-" and "_" kept, other bytes dropped, "none" when empty, first 64 bytes.
// Takes ov_kelvo_state_lock briefly.
std::string ov_kelvo_button_file_tag();
// <data>/zbutton/nokelvo_<tag>.json; creates the folder. Takes ov_kelvo_state_lock briefly.
std::string ov_kelvo_button_uses_path();
// The uses that have an id and a raw transaction, in file order. The whole file must be one
// JSON value (text after it gives no uses); elements that are not objects are skipped, and the
// reading ends at an object with a member of the wrong type. Always true.
bool ov_kelvo_load_button_uses(std::vector<ButtonUse>& uses);
// True when a use spent the coin. Takes ov_kelvo_state_lock (recursive) itself.
bool ov_kelvo_is_button_input(const std::string& txid, int32_t vout);
