// Readers of the book's post transactions: the first push of a data output, the post payload
// among the outputs, the post time, an output's address and amount, the listing fee test and
// the own-reserve test. They read the transaction JSON that the explorer or the QX copy gives
// (only "vout" and, per output, "scriptPubKey" with "hex", "addresses", "address", and
// "valueSat" or "value"). Pure and lock-free except tovani_is_own_reserve; none throws.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// The first data push of an OP_RETURN script given as hex (an optional leading OP_FALSE,
// then OP_RETURN and one push of at least one byte). False, push empty, when there is none.
bool tovani_opreturn_first_push(const std::string& script_hex, std::string& push);
// The first output whose first push parses as a JSON object with "protocol" "OV-Tovani".
bool tovani_find_post_payload(const nlohmann::json& tx, nlohmann::json& payload);
// The payload's "ts": integers as they are, reals truncated, decimal texts read; else 0.
int64_t tovani_post_ts(const nlohmann::json& payload);
// The address an output pays ("addresses"[0], else "address"); empty when none.
std::string tovani_vout_address(const nlohmann::json& output);
// The output's satoshis from "valueSat", else "value" in BSV; 0 when unreadable.
int64_t tovani_vout_sats(const nlohmann::json& output);
// True when the transaction pays the house fee (at least 1,000,000) and the book oracle
// (at least 1) on the settings' addresses.
bool tovani_listing_fee_paid(const nlohmann::json& tx);
// Number of entries of "vout"; 0 when it is not an array.
uint64_t tovani_vout_count(const nlohmann::json& tx);
// True when a wallet is connected and one of its marketplace reserves records this listing
// txid (case-insensitive). Reads the reserve ledger file; takes no lock of its own beyond
// what the connection test and the ledger path take.
bool tovani_is_own_reserve(const std::string& txid);
