// One lot of the wallet: a 1-sat inscription, an identity certificate or the balance of one
// BSV-20/BSV-21 token at the wallet's addresses. A plain value, copied and moved whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OvKelvoOrdRow {
    std::string origin;     // "txid_vout"; for a merged token balance, its first member
    std::string txid;       // output that holds the lot, when known
    int32_t vout = 0;
    int64_t sats = 1;       // as the index reports it; 1 when no service reported a value
    int32_t height = 0;     // 0 when unconfirmed or unknown
    std::string type;       // content type; "application/bsv-20" for tokens; "local" for owned-only lots
    std::string address;    // wallet address that holds the lot
    std::string name;
    std::string icon;       // token icon reference
    std::string amt;        // token amount, decimal digits; empty for other lots
    std::string dec;        // token decimals as reported; carried, never applied
    std::string token_id;
    std::vector<std::string> outpoints;  // members of a merged token balance, first = origin
    std::vector<std::string> outpoint_amts;  // each member's own amount, in the order of outpoints
    bool named = false;        // name is a proper display name (not empty, not ticker-like)
    bool own_unnamed = false;  // inscribed by this wallet and not named
    std::string art_class;     // "Artwork", "Certificate" or empty
    bool identity = false;     // identity certificate or identity-app record
};

// Sorts in place: rows with an amount first, then by origin in byte order (a prefix first).
// Not stable: rows that compare equal end in no particular order.
void ov_kelvo_sort_ord_rows(std::vector<OvKelvoOrdRow>& rows);
// Lower-cased "txid_vout" when txid has exactly 64 characters (hex or not), else the
// lower-cased origin. Two rows with one key name one output.
std::string ov_kelvo_row_key(const OvKelvoOrdRow& row);
// True when the row carries a token id or an amount, or its type contains "bsv-20".
bool ov_kelvo_is_token_row(const OvKelvoOrdRow& row);
