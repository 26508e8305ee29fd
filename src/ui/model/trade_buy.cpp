/*
 * Decides the Buy flow from the tile to the post. ui_buy_open_refusal gates the tile, and the qty
 * and cost helpers feed the window's cards. ui_buy_check finds the listing again by txid in the
 * current rows and settles a UiBuyDraft, which ui_buy_worker_run carries into the injected calls.
 * Quantities stay text until they are parsed, and a qty whose text equals the listing's pays the
 * full price without scaling.
 */
#include "ui/model/trade_buy.h"

#include "ui/model/amounts.h"
#include "ui/model/texts.h"
#include "ui/model/trade_numbers.h"

namespace {

// Shared by the cost line and ui_buy_pay, so the window and the post refuse too large a qty with
// the same words.
const char* const more_than_listing = "Qty is more than the listing.";

}  // namespace

bool ui_is_own_listing(const TovaniListingRow& listing, const std::string& user_key)
{
    return !user_key.empty() && listing.pubkey == user_key;
}

const TovaniListingRow* ui_find_listing(const std::vector<TovaniListingRow>& rows, const std::string& txid)
{
    // An empty txid finds nothing, even a row whose txid is also empty; otherwise the first
    // matching row wins.
    if (txid.empty()) return nullptr;
    for (const TovaniListingRow& row : rows) {
        if (row.txid == txid) return &row;
    }
    return nullptr;
}

std::string ui_buy_open_refusal(bool connected, const std::string& handle, const std::string& paymail_domain,
                                const TovaniListingRow* selected, const std::string& user_key)
{
    if (!connected) return "Connect a Kelvo wallet first.";
    if (handle.empty()) return "Publish a @" + paymail_domain + " name in Kelvo first.";
    if (selected == nullptr || selected->status != "live") return "Select a live listing.";
    if (ui_is_own_listing(*selected, user_key)) return "That is your listing. Cancel it if you want it down.";
    return "";
}

UiBuyWindowData ui_buy_window_data(const TovaniListingRow& listing)
{
    UiBuyWindowData data;
    data.listing_txid = listing.txid;
    data.listing_qty = ui_buy_listing_qty(listing.qty);
    data.price_sats = listing.price_sats;
    data.initial_qty = listing.qty.empty() ? std::string("1") : listing.qty;
    return data;
}

uint64_t ui_buy_listing_qty(const std::string& qty)
{
    return ui_u64_or_zero(qty);
}

uint64_t ui_buy_typed_qty(const std::string& text)
{
    return ui_u64_or_zero(ui_trim(text));
}

UiCostLine ui_buy_cost_line(uint64_t d, uint64_t p, uint64_t a)
{
    UiCostLine line;
    // The cases run: no listing qty, no typed qty, too many, then a green cost. With d=10 and
    // p=1000, a=0 asks for 1 to 10, a=12 is refused, a=10 pays the full price, and a=4 pays a
    // share of 400 for 4 of 10 lots.
    if (d == 0) {
        line.text = "No listing selected.";
        return line;
    }
    if (a == 0) {
        line.text = "Enter a qty from 1 to " + std::to_string(d) + ".";
        return line;
    }
    if (a > d) {
        line.text = more_than_listing;
        return line;
    }
    line.green = true;
    if (a == d) {
        line.text = "You pay " + format_bsv_price(p) + " BSV for " + std::to_string(a) + " lots.";
        return line;
    }
    uint64_t share = 0;
    ui_scale_u64(a, p, d, share);  // a < d keeps the share below p
    line.text = "You pay " + format_bsv_price(share) + " BSV for " + std::to_string(a) + " of " +
                std::to_string(d) + " lots.";
    return line;
}

const char* const ui_buy_posting_status = "Building half-signed offer...";

std::vector<UiTextCard> ui_buy_cards(uint64_t d, uint64_t p, uint64_t a)
{
    return {
        {"The listing", "Buy up to " + std::to_string(d) + " lots for " + format_bsv_price(p) + " BSV total."},
        {"Partial fill", "A smaller qty is a pro-rata share of that price."},
        {"Complete", "The seller needs Kelvo and Zelmar Tovani open to finish."},
        {"Your cost", ui_buy_cost_line(d, p, a).text},
    };
}

std::string ui_buy_pay(const std::string& qty, const TovaniListingRow& listing, int64_t& pay)
{
    uint64_t amount = listing.price_sats;
    // An exact text match skips parsing and pays the full price. Any other text is parsed as
    // digits and scaled, so qty "3" of "12" at 1200 sats pays 300.
    if (qty != listing.qty) {
        uint64_t wanted = 0;
        uint64_t whole = 0;
        if (!ui_parse_u64_digits(qty, wanted) || !ui_parse_u64_digits(listing.qty, whole)) {
            return "Qty must be a whole number.";
        }
        if (whole == 0 || wanted == 0 || wanted > whole) return more_than_listing;
        ui_scale_u64(wanted, listing.price_sats, whole, amount);  // wanted <= whole keeps it within 64 bits
    }
    // The payment is carried as int64_t, so an amount above INT64_MAX is refused instead of being
    // cast.
    if (amount > static_cast<uint64_t>(INT64_MAX)) return "That price is more than a payment can carry.";
    pay = static_cast<int64_t>(amount);
    return "";
}

UiBuyCheck ui_buy_check(const UiBuyForm& form, const std::vector<TovaniListingRow>& rows)
{
    UiBuyCheck check;
    if (form.busy) {
        check.status = "Already working...";
        return check;
    }
    const TovaniListingRow* listing = ui_find_listing(rows, form.listing_txid);
    // The listing is looked up again in the current rows, so one that closed or dropped out since
    // the window opened is refused, and the draft copies its current fields.
    if (listing == nullptr || listing->status != "live") {
        check.refusal = "Pick a live listing.";
        return check;
    }
    UiBuyDraft& d = check.draft;
    d.qty = ui_trim(form.qty);
    // Only the literal "0" is caught here; other zero spellings reach ui_buy_pay, which refuses a
    // parsed zero with the more-than-listing text.
    if (d.qty.empty() || d.qty == "0") {
        check.refusal = "Qty must be at least 1.";
        return check;
    }
    check.refusal = ui_buy_pay(d.qty, *listing, d.pay_sats);
    if (!check.refusal.empty()) return check;
    d.listing = listing->txid;
    d.utxo = listing->utxo;
    d.origin = listing->origin;
    d.kind = listing->kind;
    d.pay_addr = listing->pay_addr;
    d.ord_addr = listing->ord_addr;
    d.seller_pubkey = listing->pubkey;
    check.ok = true;
    return check;
}

nlohmann::json ui_buy_post_body(const UiBuyDraft& draft, const std::string& handle, const std::string& buyer_ord)
{
    return {
        {"type", "tv_buy"},
        {"handle", handle},
        {"listing", draft.listing},
        {"qty", draft.qty},
        {"pay_sats", draft.pay_sats},
        {"buyer_ord", buyer_ord},
    };
}

std::string ui_buy_worker_run(const UiBuyDraft& draft, const UiBuyWorkerCalls& calls)
{
    std::string why;
    // The lot must still be unspent, then neither identity may be frozen. The user's own freeze is
    // tested first and short-circuits the seller's test.
    if (!calls.utxo_unspent(draft.utxo, why)) return "error: That lot is gone. " + why;
    std::string note;
    if (calls.own_identity_frozen(note) || calls.identity_frozen(draft.seller_pubkey, note)) {
        return "error: Frozen identity. No buy.";
    }
    nlohmann::json body = ui_buy_post_body(draft, calls.handle(), calls.ordinals_address());
    // The body is filled before the offer is built. An "error" text from build_offer is returned
    // as is and nothing is posted. The post goes out with house_fee false.
    const std::string offer = calls.build_offer(draft);
    if (is_error_text(offer)) return offer;
    body["offer"] = offer;
    return calls.post_send(body, false);
}
