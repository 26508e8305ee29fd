/*
 * Chooses one of three signing paths by record kind: Pexmar trade records (protocol "OV-Pexmar"),
 * gate and button types, and all others. Each path first writes the author fields that the
 * canonical text reads, then calls sign_and_verify. That helper signs the text from
 * ov_record_canonical_message with the identity key, stores "pubkey" and "sig", and checks the
 * result with ov_record_verify. The author fields must be in place before signing, because the
 * signed text is built from them.
 */
#include "wallet/record_sign.h"

#include <ctime>

#include "base/settings.h"
#include "wallet/identity.h"
#include "wallet/paymail.h"
#include "wallet/record_text.h"
#include "wallet/record_verify.h"
#include "wallet/wallet_keys.h"

using nlohmann::json;

namespace {

// A time the caller gave as a JSON number stays; anything else becomes now.
void settle_time(json& record)
{
    // A "ts" held as a string is replaced by now as well, even one that json_int_field could
    // parse.
    auto ts = record.find("ts");
    if (ts == record.end() || !ts->is_number()) record["ts"] = static_cast<int64_t>(std::time(nullptr));
}

std::string pki_error()
{
    // The host name is read from the settings at each call, so it follows the current home host.
    return "identity signature did not verify against " + ov_settings()->home_host + " PKI";
}

// Signs the record as it now stands, stores the key and signature, and checks it as a reader
// of the record would.
bool sign_and_verify(json& record, const std::string& failed_check, std::string& error)
{
    // This is empty only for a "z_button" whose "user-info" is longer than 50 bytes or holds "|"
    // or a control byte; every other shape starts with "OV1|".
    const std::string text = ov_record_canonical_message(record);
    if (text.empty()) {
        error = "record has no text to sign";  // a signature over nothing would prove nothing
        return false;
    }
    std::string pubkey, sig;
    if (!ov_kelvo_identity_sign(text, pubkey, sig, error)) return false;
    record["pubkey"] = pubkey;
    record["sig"] = sig;
    // On a failed check, "pubkey", "sig" and the author fields stay in the record; only the error
    // reports the failure.
    if (ov_record_verify(record)) return true;
    error = failed_check;
    return false;
}

bool sign_pexmar(json& record, std::string& error)
{
    const std::string address = ov_kelvo_wallet_address();
    if (address.empty()) {
        error = "Connect Kelvo";
        return false;
    }
    // Without an alias, the pay address becomes the author, so "handle" and "actor" both hold the
    // address, and any stale "paymail" is removed.
    const std::string alias = ov_kelvo_handle();
    const std::string author = alias.empty() ? address : alias;
    // For "nt_" types the canonical text uses the Pexmar body, and a record with no "channel"
    // signs under the channel "pexmar" taken from this field.
    record["location"] = "pexmar";
    record["handle"] = author;
    record["actor"] = author;
    record["pay_addr"] = address;
    if (alias.empty()) record.erase("paymail");
    else record["paymail"] = alias + "@" + ov_settings()->paymail_domain;
    settle_time(record);
    return sign_and_verify(record, "Pexmar signature did not verify", error);
}

bool sign_gate(json& record, std::string& error)
{
    const std::string alias = ov_kelvo_handle();
    if (alias.empty()) {
        error = "Connect Kelvo";
        return false;
    }
    record["handle"] = alias;
    // None of these may travel with a signed gate or button record.
    for (const char* key : {"actor", "paymail", "ts", "protocol", "location", "channel", "site_addr", "site_sats",
                            "fee_addr", "fee_sats", "pubkey", "sig"})
        record.erase(key);
    return sign_and_verify(record, pki_error(), error);
}

bool sign_ordinary(json& record, std::string& error)
{
    const std::string alias = ov_kelvo_handle();
    if (alias.empty()) {
        error = "Connect Kelvo";
        return false;
    }
    // "handle" keeps whatever the caller set. An empty paymail leaves any existing "paymail" field
    // as it was, and handle and paymail are fetched by two separate calls.
    record["actor"] = alias;
    const std::string paymail = ov_kelvo_paymail();
    if (!paymail.empty()) record["paymail"] = paymail;
    settle_time(record);
    return sign_and_verify(record, pki_error(), error);
}

} // namespace

bool ov_record_sign(json& record, std::string& error)
{
    // Cleared first so that a true return always comes with an empty error.
    error.clear();
    if (!record.is_object()) {
        error = "record is not a JSON object";
        return false;
    }
    // The protocol is tested before the type, so a Pexmar record with a gate type still takes the
    // Pexmar path.
    if (json_string_field(record, "protocol") == "OV-Pexmar") return sign_pexmar(record, error);
    if (ov_record_is_gate_type(json_string_field(record, "type"))) return sign_gate(record, error);
    return sign_ordinary(record, error);
}
