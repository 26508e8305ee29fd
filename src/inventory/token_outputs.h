// Token outputs as the 1Sat index describes them ("txo" objects with the token members nested
// in several places): the readers of id, amount, decimals, name and icon, the two token
// caches of a lots run, and the filling of a lot row's token fields.
#pragma once

#include "base/held.h"
#include "chain/hash.h"
#include "inventory/bsv20.h"
#include "inventory/lot_row.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>

// Token amount (normalised digits) and decimals by lower-case "txid_vout". Emptied at the
// start of every lots run and touched only on that run's own thread, so no lock.
extern std::unordered_map<std::string, std::string> ov_kelvo_token_amounts;
extern std::unordered_map<std::string, std::string> ov_kelvo_token_decimals;
// Empties both token caches. Lots run thread only.
void ov_kelvo_clear_token_caches();

// Id, amount (normalised), cleaned name, decimals and icon of a token txo ("data"."bsv20",
// else "bsv21", else a bsv-20 "insc"."json", gaps filled from "insc"."json"); true when id or
// amount is not empty. A token member of another type than expected ends the reading with
// false. No lock.
bool ov_kelvo_txo_token_fields(const nlohmann::json& txo, std::string& id, std::string& amt, std::string& name,
                               std::string& dec, std::string& icon);
// The txo's amount: "amt", else "balance", else data.bsv20 / data.bsv21 "amt"; normalised.
std::string ov_kelvo_txo_amount(const nlohmann::json& txo);
// The txo's decimals: "dec", else data.bsv20 "dec", else data.bsv21 "dec".
std::string ov_kelvo_txo_decimals(const nlohmann::json& txo);
// The txo's token id: "id" when 66 characters or more, else data.bsv20 / data.bsv21 "id";
// "" when any of them is not a text.
std::string ov_kelvo_txo_token_id(const nlohmann::json& txo);
// Records the txo's amount and decimals under its "outpoint" and its "txid"_"vout"; nothing
// without an amount or for a txo whose "outpoint" or "txid" is not a text. Lots run thread only.
void ov_kelvo_cache_txo_tokens(const nlohmann::json& txo);
// The cached amount / decimals of a lot, by txid_vout (64-hex txid) then by origin; "" on a miss.
std::string ov_kelvo_cached_token_amount(const std::string& origin, const std::string& txid, int32_t vout);
std::string ov_kelvo_cached_token_decimals(const std::string& origin, const std::string& txid, int32_t vout);
// Sets the row's amt and dec from the caches, else the owned entry, else the inscription's
// fields, and fills an empty token_id from the owned entry. Lots run thread only.
void ov_kelvo_fill_row_token(OvKelvoOrdRow& row, const Bsv20Fields& fields, const LocalOrd* owned);

// ASCII A-Z lower-cased, every other byte unchanged.
std::string ov_kelvo_lower(const std::string& text);
