/*
 * Settles the List window's choices as plain functions: the tile's step, what a lots load means,
 * each lot's label, key and listable amount, the form checks, the post body and the worker's
 * sequence. ui_list_check runs its checks in a fixed order and stops at the first failure, so the
 * draft is complete only when ok is set. ui_list_worker_run takes such a draft through the
 * injected calls in order: freeze test, token names, reserve, post. The post's answer then decides
 * whether the reserve is bound to the new listing, kept, or released.
 */
#include "ui/model/trade_list.h"

#include "tovani/lot_checks.h"
#include "ui/model/amounts.h"
#include "ui/model/texts.h"
#include "ui/model/trade_numbers.h"

namespace {

const char* const qty_at_least_one = "Qty must be at least 1.";
const char* const qty_whole = "Qty must be a whole number.";
const char* const qty_held = "Qty must be at least 1 and no more than you hold of this lot.";

// Two outpoint texts match only when both parse and their txid and vout are equal, so a text that
// does not parse never matches anything, not even itself.
bool same_outpoint(const std::string& a, const std::string& b)
{
    std::string txid_a, txid_b;
    int32_t vout_a = 0, vout_b = 0;
    return tovani_parse_outpoint(a, txid_a, vout_a) && tovani_parse_outpoint(b, txid_b, vout_b) &&
           txid_a == txid_b && vout_a == vout_b;
}

// A text that is_error_text already accepts is kept as it stands; any other text gets the "error:
// " prefix, so every worker failure reads as an error.
std::string error_text(const std::string& text)
{
    if (is_error_text(text)) return text;
    return "error: " + text;
}

}  // namespace

const char* const ui_list_posting_status = "Posting listing (0.01 BSV + 1 sat)...";

UiListOpen ui_list_open(bool connected, bool window_open, bool busy)
{
    if (!connected) return {UiListOpenStep::note, "Connect a Kelvo wallet first."};
    if (window_open) return {UiListOpenStep::to_front, ""};
    if (busy) return {UiListOpenStep::status, "Already working..."};
    return {UiListOpenStep::load, "Loading lots from this wallet..."};
}

UiLotsLoaded ui_list_lots_loaded(const std::string& result, size_t lot_count)
{
    // A result starting with "error:" is shown as it stands and keeps the window shut, even when
    // some lots came back.
    if (result.rfind("error:", 0) == 0) return {false, result};
    if (lot_count == 0) return {false, "No lots on this wallet yet. Mint or receive in Kelvo first."};
    return {true, "Pick a lot and post a listing."};
}

bool ui_lot_is_picture(const OvKelvoOrdRow& lot)
{
    return lot.token_id.empty() && lot.amt.empty();
}

std::string ui_lot_label(const OvKelvoOrdRow& lot)
{
    std::string label = !lot.name.empty() ? lot.name : !lot.token_id.empty() ? lot.token_id : lot.origin;
    label += "  ";
    label += lot.amt.empty() ? std::string("picture") : lot.amt + " lots";
    return label;
}

std::string ui_lot_utxo(const OvKelvoOrdRow& lot)
{
    return ov_kelvo_row_key(lot);
}

std::string ui_lot_listed_amount(const OvKelvoOrdRow& lot)
{
    // A merged balance whose members' own amounts are not known cannot promise any of its sum.
    if (lot.outpoint_amts.empty()) return lot.outpoints.size() > 1 ? std::string("0") : lot.amt;
    // Members are matched to the lot's own key by parsed txid and vout, not by comparing the
    // texts.
    const std::string listed = ui_lot_utxo(lot);
    for (size_t i = 0; i < lot.outpoints.size(); ++i) {
        if (!same_outpoint(lot.outpoints[i], listed)) continue;
        // A member without its own amount cannot promise any.
        return i < lot.outpoint_amts.size() ? lot.outpoint_amts[i] : std::string("0");
    }
    // The lot's txid and vout name the first member the loader took in.
    return lot.outpoint_amts.front();
}

std::string ui_list_qty_refusal(const OvKelvoOrdRow& lot, std::string& qty)
{
    // A picture's qty is forced to "1" before any check, so whatever was typed it passes the empty
    // and zero tests and returns at once.
    if (ui_lot_is_picture(lot)) qty = "1";
    if (qty.empty() || qty == "0") return qty_at_least_one;
    if (ui_lot_is_picture(lot)) return "";
    uint64_t wanted = 0;
    if (!ui_parse_u64_digits(qty, wanted)) return qty_whole;
    const std::string held_text = ui_lot_listed_amount(lot);
    // A lot with no amount sets no upper bound, so any parsed qty passes. A qty such as "00" reads
    // as 0 without being "0", and it is refused here and by the test below.
    if (held_text.empty()) return wanted == 0 ? qty_at_least_one : "";
    uint64_t held = 0;
    if (!ui_parse_u64_digits(held_text, held)) return qty_whole;
    // With a listed amount of "500": "500" passes, while "501" and "000" are refused with the
    // held-range text.
    if (wanted == 0 || wanted > held) return qty_held;
    return "";
}

UiListCheck ui_list_check(const UiListForm& form, const std::vector<OvKelvoOrdRow>& lots)
{
    UiListCheck check;
    // Checks run busy, connected, handle, lot, price, note, qty, and the first failure ends the
    // run. Only the busy case sets status instead of a refusal.
    if (form.busy) {
        check.status = "Already working...";
        return check;
    }
    if (!form.connected) {
        check.refusal = "Connect a Kelvo wallet first.";
        return check;
    }
    if (form.handle.empty()) {
        check.refusal = "Publish a @" + form.paymail_domain + " name in Kelvo first.";
        return check;
    }
    // item is the combo's lot index; -1, or any index at or past the lots' count, is refused.
    if (form.item < 0 || static_cast<size_t>(form.item) >= lots.size()) {
        check.refusal = "Pick a lot from this wallet.";
        return check;
    }
    const OvKelvoOrdRow& lot = lots[static_cast<size_t>(form.item)];
    UiListDraft& d = check.draft;
    if (!parse_bsv_amount(ui_trim(form.price), d.price_sats)) {
        check.refusal = "Enter a price in BSV (total for the qty).";
        return check;
    }
    d.note = ui_trim(form.note);
    // The limit counts bytes of the trimmed UTF-8 note, so each multi-byte character counts more
    // than once toward the 140.
    if (d.note.empty() || d.note.size() > ui_list_note_max_bytes) {
        check.refusal = "Add a short note (1\xE2\x80\x93" "140 characters).";
        return check;
    }
    d.qty = ui_trim(form.qty);
    // The qty check may rewrite d.qty (a picture's becomes "1"), so the draft keeps the rewritten
    // text.
    check.refusal = ui_list_qty_refusal(lot, d.qty);
    if (!check.refusal.empty()) return check;

    const bool picture = ui_lot_is_picture(lot);
    // A picture is keyed by its inscription origin and shows that origin as its icon; a token lot
    // is keyed by its token id and keeps the lot's own icon.
    d.origin = picture ? lot.origin : lot.token_id;
    d.kind = picture ? "picture" : "bsv21";
    d.utxo = ui_lot_utxo(lot);
    d.name = lot.name;
    d.icon = picture ? lot.origin : lot.icon;
    check.ok = true;
    return check;
}

nlohmann::json ui_list_post_body(const UiListDraft& draft, const UiListPoster& poster, int64_t now)
{
    nlohmann::json body = {
        {"type", "tv_list"},
        {"handle", poster.handle},
        {"origin", draft.origin},
        {"kind", draft.kind},
        {"utxo", draft.utxo},
        {"qty", draft.qty},
        {"price_sats", draft.price_sats},
        {"note", draft.note},
        {"exp", now + ui_list_lifetime_seconds},
        {"pay_addr", poster.pay_addr},
        {"ord_addr", poster.ord_addr},
    };
    if (!draft.name.empty()) body["name"] = draft.name;
    if (!draft.sym.empty()) body["sym"] = draft.sym;
    if (!draft.icon.empty()) body["icon"] = draft.icon;
    return body;
}

UiReserveAfterPost ui_list_reserve_after_post(const std::string& post_result)
{
    UiReserveAfterPost after;
    // Any answer that does not start with "success" releases the reserve. A success binds the
    // reserve only when first_hex64_run finds a 64-hex run in the answer, and otherwise leaves it
    // unbound.
    if (post_result.rfind("success", 0) != 0) {
        after.step = UiReserveStep::release;
        return after;
    }
    after.listing = first_hex64_run(post_result);
    if (!after.listing.empty()) after.step = UiReserveStep::bind_listing;
    return after;
}

std::string ui_list_worker_run(UiListDraft draft, const UiListWorkerCalls& calls)
{
    std::string frozen_note;
    // The freeze test comes first, so a frozen identity neither reserves nor posts anything.
    if (calls.own_identity_frozen(frozen_note)) return "error: This identity is frozen. No list.";
    // The draft is a copy, so token_meta may fill its name, sym and icon without touching the
    // caller's draft; whatever it fills reaches the body when non-empty.
    calls.token_meta(draft.origin, draft.kind, draft.name, draft.sym, draft.icon);
    nlohmann::json body = ui_list_post_body(draft, calls.poster(), calls.now());
    // The reserve takes the body's own exp, so the reserve and the listing carry the same expiry.
    const int64_t exp = body["exp"].get<int64_t>();
    const std::string reserved = calls.reserve_add(draft.utxo, draft.origin, exp);
    // Any non-empty answer from reserve_add counts as a failure: nothing is posted, and that text
    // goes back as an error.
    if (!reserved.empty()) return error_text(reserved);

    const std::string result = calls.post_send(body, true);
    const UiReserveAfterPost after = ui_list_reserve_after_post(result);
    // The post's answer is returned whatever the reserve step answers; the texts from
    // reserve_release and reserve_set_listing are not read.
    if (after.step == UiReserveStep::release) calls.reserve_release(draft.utxo);
    if (after.step == UiReserveStep::bind_listing) calls.reserve_set_listing(draft.utxo, after.listing);
    return result;
}
