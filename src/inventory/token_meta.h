// Token metadata and token outputs from the 1Sat index: the family's featured token, the
// ticker-like test, a token's display name and icon, and an address's unspent BSV-20 outputs.
// No shared state; any thread, no lock.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The outpoint of the family's featured token, whose display name is built in.
extern const char* const ov_kelvo_featured_token_id;
// Page size of the token-output listing.
constexpr int OV_KELVO_TOKEN_PAGE = 100;

// "Quennic Coin" for the featured token id (byte for byte), else "".
std::string ov_kelvo_featured_token_name(const std::string& token_id);
// 1 to 6 bytes, each an ASCII letter or digit.
bool ov_kelvo_is_ticker(const std::string& name);
// Fills an empty name (name, else sym, else tick of /bsv20/id/{id}) and, when given, an empty
// icon; the featured token keeps its built-in name over an empty or ticker-like one. No
// request for an id that does not parse strictly as "txid_vout".
void ov_kelvo_token_meta(const std::string& token_id, std::string& name, std::string* icon);
// The address's unspent BSV-20 outputs, paged (limit/offset) until a short page; true when the
// first page answered (out holds every output read), with *complete (when given) telling
// whether the listing was read to its end. False with an empty array when the address does
// not decode or the first page fails.
bool ov_kelvo_fetch_token_utxos(const std::string& address, nlohmann::json& out, int timeout_s,
                                bool* complete = nullptr);
