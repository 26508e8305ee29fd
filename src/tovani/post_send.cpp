/*
 * Builds, signs and pays marketplace posts. A body is stamped, given its digest in "enc_pub",
 * signed in place, checked against the digest again, then serialised and paid with the house fee,
 * oracle and data outputs. A "tv_buy" passes its offer outpoints to the pay flow as coins not to
 * spend. They join the offer locks after success and leave them after failure. Paying runs under
 * the recursive ov_kelvo_state_lock, which the pay flow may release and which is taken again
 * before the locks change.
 */
#include "tovani/post_send.h"

#include "base/held.h"
#include "base/settings.h"
#include "chain/address.h"
#include "coins/offer_locks.h"
#include "coins/pay_flow.h"
#include "tovani/lot_rules.h"
#include "tovani/offer_checks.h"
#include "tovani/post_digest.h"
#include "wallet/paymail.h"
#include "wallet/record_sign.h"
#include "wallet/wallet_load.h"

#include <ctime>
#include <memory>
#include <mutex>

using nlohmann::json;

namespace {

const char* const kNotConnected =
    "error: Kelvo wallet not connected. Create or Restore in Kelvo, then Connect in the app.";
constexpr int64_t kReportFeeSats = 1000;

bool p2pkh_output(const std::string& address, int64_t sats, std::vector<TxOutput>& outputs)
{
    OvHash160 hash{};
    if (!ov_kelvo_address_decode(address, hash)) return false;
    outputs.push_back({sats, ov_kelvo_p2pkh_script(hash)});
    return true;
}

TxOutput data_output(const std::string& payload)
{
    TxOutput out;
    // OP_FALSE OP_RETURN, then the payload as one push: the shape that tovani_opreturn_first_push
    // reads back.
    out.locking_script = {0x00, 0x6a};
    ov_kelvo_put_pushdata(out.locking_script, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    return out;
}

// The author fields exactly as the signer will write them, so the digest taken before signing
// still matches the body it signs.
bool stamp_author(json& post, std::string& error)
{
    const std::string alias = ov_kelvo_handle();
    if (alias.empty()) {
        error = "Connect Kelvo";
        return false;
    }
    post["actor"] = alias;
    const std::string paymail = ov_kelvo_paymail();
    if (!paymail.empty()) post["paymail"] = paymail;
    auto ts = post.find("ts");
    // A numeric "ts" set by the caller is kept. Any other is replaced by the current time in
    // seconds.
    if (ts == post.end() || !ts->is_number()) post["ts"] = static_cast<int64_t>(std::time(nullptr));
    return true;
}

std::string post_type(const std::string& payload)
{
    json doc = json::parse(payload, nullptr, false);
    if (!doc.is_object()) return "";
    auto type = doc.find("type");
    return type != doc.end() && type->is_string() ? type->get<std::string>() : "";
}

// A buy offer's coins were locked when it was built; a tv_buy that does not go out frees them.
std::string release_failed_buy(const json& post, const std::string& text)
{
    auto offer = post.find("offer");
    // Only a tv_buy with a string "offer" has locked coins to free. The text passes through
    // unchanged, so callers can return the result directly.
    if (post.value("type", json()) == "tv_buy" && offer != post.end() && offer->is_string())
        ov_kelvo_unlock_offer_coins(offer->get<std::string>());
    return text;
}

std::string sign_and_pay(json& post, bool house_fee)
{
    post["protocol"] = "OV-Tovani";
    post["location"] = "tovani";
    // The lot rules are checked before stamping, so a listing that breaks them is neither signed
    // nor paid.
    if (post.value("type", json()) == "tv_list") {
        const std::string lot_error = tovani_listing_lot_check(post);
        if (!lot_error.empty()) return lot_error;
    }
    std::string error;
    if (stamp_author(post, error)) {
        // The digest is taken after stamping, so it covers actor, paymail and ts. "enc_pub" itself
        // is left out of its own digest.
        post["enc_pub"] = tovani_post_digest(post);
        // A signer that fails without giving a reason still yields an error text.
        if (!ov_record_sign(post, error) && error.empty()) error = "could not sign";
    }
    if (!error.empty()) return release_failed_buy(post, "error: " + error);
    // If the signer altered any trade field, the stored digest no longer matches and nothing is
    // paid.
    if (tovani_post_digest_check(post) != TovaniDigest::match)
        return release_failed_buy(post, "error: the post changed while it was signed. Nothing was paid.");
    return ov_kelvo_post_tovani(post.dump(), house_fee);
}

std::string pay_post(const std::string& payload, bool house_fee, const std::vector<std::string>& offer_inputs,
                     bool buy)
{
    if (!ov_kelvo_is_connected()) return kNotConnected;
    if (payload.empty()) return "error: empty Tovani payload.";
    // The lock is held while the outputs are built and paid. The pay flow receives it and may
    // release it, hence the owns_lock test below.
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    std::vector<TxOutput> outputs;
    std::string error;
    if (!tovani_post_outputs(payload, house_fee, outputs, error)) return error;
    // A non-empty offer list is passed, so the pay flow keeps those coins out of this transaction.
    const std::string paid = ov_kelvo_pay_outputs(lock, outputs, offer_inputs.empty() ? nullptr : &offer_inputs);
    if (paid.rfind("success", 0) == 0 && buy) {
        // The lock is taken again if the pay flow gave it up, so the offer locks only change under
        // it.
        if (!lock.owns_lock()) lock.lock();
        ov_kelvo_add_offer_locks(offer_inputs);
    }
    return paid;
}

}  // namespace

bool tovani_post_outputs(const std::string& payload, bool house_fee, std::vector<TxOutput>& outputs,
                         std::string& error)
{
    outputs.clear();
    const std::shared_ptr<const OvSettings> settings = ov_settings();
    OvHash160 oracle{};
    // The oracle is decoded before any output is pushed. A bad address setting therefore leaves
    // outputs empty.
    if (!ov_kelvo_address_decode(settings->book_oracle_address, oracle)) {
        error = "error: Tovani oracle decode failed.";
        return false;
    }
    if (house_fee && !p2pkh_output(settings->house_address, kTovaniHouseFeeSats, outputs)) {
        error = "error: Tovani house address decode failed.";
        return false;
    }
    // Outputs go in the order house fee (when asked), oracle, data.
    outputs.push_back({1, ov_kelvo_p2pkh_script(oracle)});
    outputs.push_back(data_output(payload));
    return true;
}

std::string tovani_post_send(json& post, bool house_fee)
{
    if (!post.is_object()) return "error: could not sign";
    return sign_and_pay(post, house_fee);
}

std::string ov_kelvo_post_tovani(const std::string& payload, bool house_fee)
{
    std::vector<std::string> offer_inputs;
    ov_kelvo_offer_outpoints(payload, offer_inputs);
    // Only a tv_buy whose payload names offer outpoints locks coins. Other posts pass an empty
    // list.
    const bool buy = !offer_inputs.empty() && post_type(payload) == "tv_buy";
    const std::string paid = pay_post(payload, house_fee, offer_inputs, buy);
    if (buy && paid.rfind("success", 0) != 0) {
        // pay_post's lock has been released by now, so it is taken again to remove a failed buy's
        // outpoints from the offer locks.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_remove_offer_locks(offer_inputs);
    }
    return paid;
}

std::string ov_kelvo_post_report(const std::string& payload)
{
    if (!ov_kelvo_is_connected()) return kNotConnected;
    if (payload.empty()) return "error: empty report payload.";
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    const std::shared_ptr<const OvSettings> settings = ov_settings();
    std::vector<TxOutput> outputs;
    if (!p2pkh_output(settings->report_fee_address, kReportFeeSats, outputs))
        return "error: report fee address decode failed.";
    if (!p2pkh_output(settings->report_oracle_address, 1, outputs)) return "error: report oracle decode failed.";
    outputs.push_back(data_output(payload));
    return ov_kelvo_pay_outputs(lock, outputs, nullptr);
}
