/*
 * Orders lot rows, derives the key that identifies the output a row names, and tells token rows
 * from other lots.
 */
#include "inventory/lot_row.h"

#include "base/text.h"

#include <algorithm>

namespace {

bool lot_row_before(const OvKelvoOrdRow& a, const OvKelvoOrdRow& b)
{
    // A row with amount "5" sorts before any row with an empty amount, whatever the two origins
    // are.
    if (a.amt.empty() != b.amt.empty()) return !a.amt.empty();
    // std::string compares through char_traits<char>, which orders bytes as unsigned.
    return a.origin < b.origin;
}

}  // namespace

void ov_kelvo_sort_ord_rows(std::vector<OvKelvoOrdRow>& rows)
{
    std::sort(rows.begin(), rows.end(), lot_row_before);
}

std::string ov_kelvo_row_key(const OvKelvoOrdRow& row)
{
    // A 64-character txid "AB…" with vout 2 gives "ab…_2".
    if (row.txid.size() == 64) return lower_string(row.txid) + "_" + std::to_string(row.vout);
    return lower_string(row.origin);
}

bool ov_kelvo_is_token_row(const OvKelvoOrdRow& row)
{
    return !row.token_id.empty() || !row.amt.empty() || row.type.find("bsv-20") != std::string::npos;
}
