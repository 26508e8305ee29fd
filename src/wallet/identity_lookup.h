// Identity keys that the family home server publishes per handle (bsvalias identity), kept
// for 30 minutes, and the check that a record's key is its author's. No function reports
// an error text: every failure is the empty text or false. Takes only the identity cache
// mutex, and only around map reads and writes, never during a request; safe on any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// One cached answer: the compressed key (66 lower-case hex digits) and when it was fetched
// (ov_kelvo_steady_ns, so tests age entries with their fake clock).
struct OvIdentityCacheEntry {
    std::string pubkey;
    int64_t fetched_ns = 0;
};

// One GET under the HTTP policy (the home host pinned to its IPv4 address): no redirects,
// 15 s in all, answers up to 64 KiB. out is null first; true with the parsed body on a 200
// with a non-empty strict-JSON body.
bool ov_http_get_json_pinned(const std::string& url, nlohmann::json& out);
// Splits "name@domain" (trimmed; first "@", neither first nor last byte); both outputs
// are emptied first and stay empty when the text does not split.
void ov_split_paymail(const std::string& text, std::string& name, std::string& domain);
// True when a lower-cased normalised handle may go into the lookup path: 1 to 64 of a-z,
// 0-9, "_", "." and "-", and not "." or "..".
bool ov_identity_handle_is_label(const std::string& handle);
// The handle's published identity key (66 lower-case hex digits), or "" when the server
// gives none, the handle is not a label, or the paymail claims the same name on a foreign
// domain. The paymail may be empty.
std::string ov_identity_pubkey_for_handle(const std::string& handle, const std::string& paymail);
// The compressed key (66 lower-case hex digits) that a parsed bsvalias identity answer
// publishes under "pubkey" (else "publicKey"), in either SEC form and any case; "" otherwise.
// No network.
std::string ov_identity_answer_key(const nlohmann::json& answer);
// True when pubkey_hex (compressed or uncompressed, any case) is the handle's identity key.
bool ov_identity_pubkey_matches(const std::string& handle, const std::string& pubkey_hex, const std::string& paymail);

// Tests only: empties the cache.
void ov_identity_cache_clear_for_test();
