// Sending a marketplace post: stamping and signing the body, then paying the small transaction
// that carries it (1 sat to the book oracle, the compact JSON in an OP_FALSE OP_RETURN output,
// and the house fee for a listing) through the pay flow. A buy offer's own coins are kept out
// of the post's funding and locked once the post went out, so the seller can still fill it.
#pragma once

#include "chain/tx.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The house fee a listing post pays.
constexpr int64_t kTovaniHouseFeeSats = 1000000;

// The post transaction's outputs for an already serialised payload: the house fee (when asked),
// 1 sat to the book oracle, the 0-sat data output. False with an "error: " text when an address
// setting does not decode. No lock.
bool tovani_post_outputs(const std::string& payload, bool house_fee, std::vector<TxOutput>& outputs,
                         std::string& error);
// Stamps the body ("protocol", "location", author fields, a numeric "ts", the digest in
// "enc_pub"), signs it in place and pays its post. "success: " + txid or an "error: " text;
// nothing is paid when signing fails, the signed body no longer matches its digest, or a
// "tv_list" names a lot that breaks the lot rules or holds less than its qty (checked first,
// with the explorer). A "tv_buy" that is not paid frees its offer's coin locks. Worker
// thread; takes ov_kelvo_state_lock only while paying.
std::string tovani_post_send(nlohmann::json& post, bool house_fee);
// Pays the post transaction of a signed, serialised payload. A "tv_buy" payload's offer inputs
// are never spent by it; they are in the offer locks after a successful payment and out of
// them after a failed one.
std::string ov_kelvo_post_tovani(const std::string& payload, bool house_fee);
// Pays a report post: 1,000 sats to the report fee address, 1 to the report oracle, the data.
std::string ov_kelvo_post_report(const std::string& payload);
