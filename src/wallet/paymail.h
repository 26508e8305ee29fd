// The user's paymail alias (the part before "@" and the family's paymail domain): kept in its
// normal form, taken from the local label registry when the wallet file names none, claimed
// on the home server with the identity key, and the user's host role asked from it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Guards ov_kelvo_last_paymail_claim and the claim in flight. Plain mutex, never held during a
// request or while another lock is taken.
extern std::mutex ov_kelvo_paymail_claim_mutex;
// Change key of the last claim the home server accepted; memory only, empty at start.
extern std::string ov_kelvo_last_paymail_claim;  // guarded by ov_kelvo_paymail_claim_mutex

// The "error" text of a JSON object answer, else "". No lock.
std::string json_error_text(const std::string& body);
// The exact text the identity key signs for a claim ("OV-PAYMAIL-CLAIM|..."). The VB part is
// written when both VB texts are given, else the ordinals address alone when it is not empty. No lock.
std::string ov_kelvo_paymail_claim_text(const std::string& alias, const std::string& pubkey,
                                        const std::string& address, const std::string& avatar,
                                        const std::string& ord_address, const std::string& vb_pub,
                                        const std::string& vb_address, int64_t ts);
// Claims the alias on the home server, signed with the identity key: "" when accepted, else
// why not. Call without ov_kelvo_state_lock held (the request runs without it; the key
// operations take it briefly).
std::string claim_paymail(const std::string& alias, const std::string& pubkey, const std::string& address,
                          const std::string& avatar, const std::string& ord_address);
// Claims only when alias, main address, ordinals address or avatar changed since the last
// accepted claim, and never twice at once for the same data. Call without ov_kelvo_state_lock held.
void ov_kelvo_claim_paymail_if_changed(const std::string& alias, const std::string& pubkey,
                                       const std::string& address, const std::string& avatar,
                                       const std::string& ord_address);
// Normalises the held alias, falls back to the registry's label of the identity key (then saves
// the wallet, reporting a failed save on the status hook, and emits the "paymail" event when
// asked), registers the label locally and names the wallets.json entry. HD wallets only.
// Caller holds ov_kelvo_state_lock and has loaded the wallet.
void ov_kelvo_ensure_paymail(bool emit);
// At connect: meta reload, ensure with the event, the avatar into the registry, then the
// "paymail" event. Caller holds ov_kelvo_state_lock and has loaded the wallet.
void ov_kelvo_announce_paymail();
// The held wallet's alias (settled first, once per alias), "" when no wallet loads. Takes
// ov_kelvo_state_lock only when it is free, else answers from the held-wallet snapshot.
std::string ov_kelvo_handle();
// The handle, "@" and the paymail domain; "" without a handle. Takes ov_kelvo_state_lock.
std::string ov_kelvo_paymail();
// A plain GET under the HTTP policy (12 s, at most 5 redirects, answers up to 16 MiB); false
// with the transport failure's text or "HTTP <status>" for a non-2xx answer. No lock.
bool ov_kelvo_https_get(const std::string& url, std::string& body, std::string& error);
// The host role of a quota answer (a JSON object; its "role" text, "" when absent); false
// when the answer is no object or its "role" is no text. No network, no lock.
bool ov_kelvo_paymail_quota_role(const std::string& body, std::string& role);
// Asks the home server for the user's host role and stores it in the label registry; a failed
// request changes nothing. Takes ov_kelvo_state_lock briefly; call without it held.
void ov_kelvo_paymail_quota();
