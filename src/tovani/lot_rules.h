// What a listed lot may be, read the same way by the listing post, the buy offer and the fill:
// one satoshi carrying either a picture or a BSV-21 token balance, never a picture listing of
// a token sat (it would hand over tokens at a picture's price) and never a token without an
// id (v1 ticks are not traded). Also the 1Sat index's origin of a lot, and the BSV-20 transfer
// body that moves a token lot's amount.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"
#include "inventory/bsv20.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Every lot is exactly one satoshi.
constexpr int64_t kTovaniLotSats = 1;

// A lot as the rules read it.
struct TovaniLot {
    bool token = false;  // a BSV-20 body with an amount (then fields.id is not empty)
    Bsv20Fields fields;  // the body's fields (token lots)
    std::string amount;  // the body's amount normalised (token lots), "1" for a picture
    std::string name;    // the body's cleaned name, else the name read off the metadata text
};

// Applies the lot rules to a loaded lot (ov_kelvo_load_outpoint's input, content and metadata)
// listed under kind ("picture", "bsv21", ...). False with an "error: " text: not 1 sat, a
// picture kind on a token body, a token kind without a token body, a token without "id".
// No request, no lock.
bool tovani_lot_read(const TxInput& lot, const OvBytes& content, const std::string& metadata, const std::string& kind,
                     TovaniLot& out, std::string& error);
// True when the listing's origin names this lot: a token's id, or (pictures) the 1Sat origin
// the index gave for the lot; both compared as ledger keys (case and ":" ignored). An empty
// origin on either side never matches.
bool tovani_lot_origin_matches(const TovaniLot& lot, const std::string& index_origin,
                               const std::string& listing_origin);
// The 1Sat index's origin ("txid_vout") of the inscription the outpoint holds now. False with
// a text for the user when the index does not answer or records no origin. One request of up
// to 12 s; no lock.
bool tovani_lot_index_origin(const std::string& txid, int32_t vout, std::string& origin, std::string& error);
// The compact BSV-20 transfer body of amt for the token: keys in byte order, every value a
// text; "dec", "icon", "name" and "sym" only when not empty.
std::string ov_kelvo_transfer_json(const std::string& token_id, const std::string& name, const Bsv20Fields& lot,
                                   const std::string& amt);
// The locking script of a 1-sat transfer output: P2PKH to the receiver, then the envelope with
// type application/bsv-20 and the transfer body (no metadata, nothing after it).
OvBytes tovani_transfer_script(const OvHash160& receiver, const std::string& transfer_json);
// A listing post's check of its own lot before anything is signed or paid: "utxo" (strict
// outpoint) loads, passes the lot rules under "kind", a token lot's id is the "origin", and
// "qty" (digits, as text or number) is from 1 up to the lot's own amount. "" or an "error: "
// text. Up to two explorer requests; no lock.
std::string tovani_listing_lot_check(const nlohmann::json& post);
