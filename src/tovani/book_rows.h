// The rows the marketplace engine hands to the user interface: the listings of the book with
// their open buy offers, and the lines of the trade history. Plain values that own their
// texts; a worker builds them and the window thread takes the vector over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One open buy offer on a listing.
struct TovaniOffer {
    std::string txid;       // txid of the "tv_buy" post, lower-case
    std::string handle;     // buyer's handle ("handle", else "actor")
    std::string pubkey;     // buyer's identity key, lower-case hex
    std::string qty;        // quantity asked for, as posted
    int64_t pay_sats = 0;   // payment offered
    std::string buyer_ord;  // buyer's ordinals receive address
    std::string offer;      // hex of the half-signed offer transaction
    int64_t ts = 0;         // time of the "tv_buy" post, Unix seconds
};

// One listing of the book.
struct TovaniListingRow {
    std::string txid;         // txid of the "tv_list" post, lower-case; the listing's key
    std::string origin;       // token id or inscription origin
    std::string kind;         // "picture" or "bsv21" as posted
    std::string utxo;         // outpoint of the listed lot, lower-case; empty once sold
    std::string qty;          // decimal digits still listed; "0" once sold
    uint64_t price_sats = 0;  // price of the whole remaining qty
    std::string note;
    int64_t ts = 0;           // time of the listing post, Unix seconds
    int64_t exp = 0;          // expiry, Unix seconds
    std::string pay_addr;     // seller's payment address
    std::string ord_addr;     // seller's ordinals receive address
    std::string handle;       // seller's handle ("handle", else "actor")
    std::string paymail;
    std::string pubkey;       // seller's identity key, lower-case hex
    std::string name;
    std::string sym;
    std::string icon;
    std::string status;       // "live", "cancelled", "force_cancelled", "sold" or "expired"
    bool fee_ok = false;      // house fee seen on chain, or one of the user's own reserves
    std::vector<TovaniOffer> offers;  // open offers, in post order
};

// One line of the trade history, seen from the user's side.
struct TovaniActivityRow {
    std::string type;          // the post's "type" as posted
    std::string txid;          // txid of the post, lower-case
    std::string listing;       // the listing the post concerns (its own txid for "tv_list")
    std::string who;           // poster's handle; "you" on a fill seen from the buying side
    std::string pubkey;        // poster's identity key, lower-case
    std::string counterparty;  // the other side, where there is one
    std::string qty;
    int64_t sats = 0;
    std::string name;          // the listing's token name, else its symbol
    std::string origin;
    int64_t ts = 0;
    std::string side;          // "sell", "buy" or "book"
    bool open_offer = false;   // a "tv_buy" whose offer is still open (and the user's own)
};
