// The book's readers of outside input: a post transaction's JSON (outputs, first pushes,
// payload, amounts, fee test, digest), raw transaction bytes read into that JSON, the replay of
// whatever post it carries, and the numbers and outpoints a post may name.
#include "chain/hex.h"
#include "fuzz_support.h"
#include "tovani/book_overlay.h"
#include "tovani/lot_checks.h"
#include "tovani/post_digest.h"
#include "tovani/post_read.h"
#include "tovani/tx_cache.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

void read_tx(const json& tx)
{
    json payload;
    const bool found = tovani_find_post_payload(tx, payload);
    ZT_FUZZ_CHECK(!found || (payload.is_object() && payload["protocol"] == "OV-Tovani"));
    tovani_listing_fee_paid(tx);
    if (tovani_vout_count(tx) > 0)
        for (const json& out : tx["vout"]) {
            tovani_vout_sats(out);
            tovani_vout_address(out);
        }
    if (!found) return;
    tovani_post_ts(payload);
    const TovaniDigest d = tovani_post_digest_check(payload);
    if (d == TovaniDigest::match) ZT_FUZZ_CHECK(tovani_post_digest(payload).size() == 64);
    TovaniBookPost post;
    post.txid = std::string(64, 'a');
    post.payload = payload;
    post.tx = tx;
    post.ts = 1;
    post.digest_bound = d == TovaniDigest::match;
    TovaniListingMap listings;
    tovani_book_overlay({post}, listings);
    ZT_FUZZ_CHECK(listings.size() <= 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = zt_fuzz_text(data, size);
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_discarded()) read_tx(doc);
    std::string push;
    if (tovani_opreturn_first_push(text, push)) ZT_FUZZ_CHECK(!push.empty() && push.size() < text.size() / 2);
    json from_raw;
    if (tovani_tx_json_from_raw(OvBytes(data, data + size), from_raw)) read_tx(from_raw);
    tovani_parse_uint(text);
    std::string txid;
    int32_t vout = 0;
    if (tovani_parse_outpoint(text, txid, vout)) ZT_FUZZ_CHECK(txid.size() == 64 && vout >= 0);
    return 0;
}
