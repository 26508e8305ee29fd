/*
 * Decides which fetched transactions enter the book replay and puts them in order.
 * tovani_accept_post applies its checks in sequence: a payload is present, the digest does not
 * mismatch, the time is in range, a buy stays under the input cap, and only then the signature and
 * author key, which may involve a lookup. It stores the txid lower-cased, and the three list
 * passes compare it against lower-cased "listing" and "offer" fields. The passes share only the
 * vector they edit and are applied in turn to the accepted posts.
 */
#include "tovani/book_accept.h"

#include "base/text.h"
#include "chain/hex.h"
#include "chain/tx.h"
#include "tovani/post_digest.h"
#include "tovani/post_read.h"
#include "tovani/tx_cache.h"
#include "wallet/identity_lookup.h"
#include "wallet/record_text.h"
#include "wallet/record_verify.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

// Inputs the offer transaction of a "tv_buy" declares (its count after the version), whether or
// not the rest parses; 0 when not even that can be read.
uint64_t offer_input_count(const nlohmann::json& payload)
{
    // Skips the 4-byte version before reading the input count. At least 5 bytes are required so
    // the count has a byte to read. An unreadable offer gives 0 and so passes the cap.
    OvBytes raw = ov_kelvo_hex_decode(json_string_field(payload, "offer"));
    size_t pos = 4;
    uint64_t count = 0;
    if (raw.size() < 5 || !ov_kelvo_read_varint(raw, pos, count)) return 0;
    return count;
}

// The author's signature and published key. A cached transaction whose signature verified
// before only has its author's key looked up again (the lookup keeps its own cache).
bool verified(const std::string& txid, const nlohmann::json& payload)
{
    // Gate-type records are checked by ov_record_verify alone, with no signature cache and no
    // author key match.
    if (ov_record_is_gate_type(json_string_field(payload, "type"))) return ov_record_verify(payload);
    if (!tovani_tx_cache_signature_ok(txid)) {
        if (!ov_record_verify_channel_post(payload)) return false;
        tovani_tx_cache_note_signature(txid);
    }
    return ov_identity_pubkey_matches(json_string_field(payload, "actor"),
                                      json_string_field(payload, "pubkey", "publicKey"),
                                      json_string_field(payload, "paymail"));
}

// at is the time a post replays at; rank breaks ties so that a listing replays before the posts
// naming it.
struct ReplayKey {
    int64_t at = 0;
    int rank = 0;  // 0 a listing, 1 any other post
};

} // namespace

bool tovani_accept_post(const std::string& txid, nlohmann::json tx, int64_t now, TovaniBookPost& post)
{
    nlohmann::json payload;
    if (!tovani_find_post_payload(tx, payload)) return false;
    TovaniDigest digest = tovani_post_digest_check(payload);
    // Only a mismatch rejects the post; a digest that is absent passes, and a match sets
    // digest_bound below.
    if (digest == TovaniDigest::mismatch) return false;
    int64_t ts = tovani_post_ts(payload);
    // Example: with now = 1,000,000, a ts up to 1,007,200 passes; a ts of 0 or below never does.
    if (ts <= 0 || ts > now + tovani_post_future_slack_s) return false;
    if (json_string_field(payload, "type") == "tv_buy" && offer_input_count(payload) > tovani_offer_input_cap)
        return false;
    // Lower-cased before the signature cache lookup, so the cache key and the stored txid agree
    // with the later passes.
    post.txid = lower_string(txid);
    if (!verified(post.txid, payload)) return false;
    post.payload = std::move(payload);
    post.tx = std::move(tx);
    post.ts = ts;
    post.digest_bound = digest == TovaniDigest::match;
    return true;
}

// Groups digest-less posts by lower-cased key, type and ts and counts the distinct digests of
// their payloads. Every member of a group with two or more distinct digests is dropped. Example:
// two digest-less tv_list posts with the same key and ts but different prices are both removed,
// while byte-identical copies give one digest and stay. Digest-bound posts are never counted or
// dropped.
void tovani_drop_conflicting_legacy(std::vector<TovaniBookPost>& posts)
{
    using Group = std::tuple<std::string, std::string, int64_t>;
    std::map<Group, std::set<std::string>> digests;
    auto group_of = [](const TovaniBookPost& p) {
        return Group{lower_string(json_string_field(p.payload, "pubkey")), json_string_field(p.payload, "type"), p.ts};
    };
    for (const auto& p : posts)
        if (!p.digest_bound) digests[group_of(p)].insert(tovani_post_digest(p.payload));
    posts.erase(std::remove_if(posts.begin(), posts.end(),
                               [&](const TovaniBookPost& p) {
                                   return !p.digest_bound && digests[group_of(p)].size() > 1;
                               }),
                posts.end());
}

void tovani_drop_replayed_copies(std::vector<TovaniBookPost>& posts)
{
    std::set<std::string> named;
    for (const auto& p : posts) {
        named.insert(lower_string(json_string_field(p.payload, "listing")));
        named.insert(lower_string(json_string_field(p.payload, "offer")));
    }
    using Copy = std::pair<bool, std::string>;  // (not named by another post, txid): the least is kept
    std::map<std::pair<std::string, std::string>, Copy> keeper;
    auto key_of = [](const TovaniBookPost& p) {
        return std::make_pair(lower_string(json_string_field(p.payload, "pubkey")),
                              json_string_field(p.payload, "sig"));
    };
    for (const auto& p : posts) {
        const Copy c{named.count(p.txid) == 0, p.txid};
        auto it = keeper.find(key_of(p));
        if (it == keeper.end() || c < it->second) keeper[key_of(p)] = c;
    }
    posts.erase(std::remove_if(posts.begin(), posts.end(),
                               [&](const TovaniBookPost& p) {
                                   // Posts without a signature are never removed here, even though
                                   // they share a keeper entry under an empty signature.
                                   return !json_string_field(p.payload, "sig").empty() &&
                                          keeper[key_of(p)].second != p.txid;
                               }),
                posts.end());
}

// Maps each listing txid to its ts, then gives every other post the later of its own ts and that
// of its named listing. Example: a buy at 100 naming a listing at 150 replays at 150 with rank 1,
// just after the listing. The keys are computed before sorting, and txid breaks the remaining
// ties.
void tovani_sort_book_posts(std::vector<TovaniBookPost>& posts)
{
    std::map<std::string, int64_t> listing_ts;
    for (const auto& p : posts)
        if (json_string_field(p.payload, "type") == "tv_list") listing_ts[p.txid] = p.ts;
    std::map<std::string, ReplayKey> keys;
    for (const auto& p : posts) {
        ReplayKey k{p.ts, 0};
        if (json_string_field(p.payload, "type") != "tv_list") {
            k.rank = 1;
            auto it = listing_ts.find(lower_string(json_string_field(p.payload, "listing")));
            if (it != listing_ts.end()) k.at = std::max(k.at, it->second);
        }
        keys[p.txid] = k;
    }
    std::sort(posts.begin(), posts.end(), [&](const TovaniBookPost& a, const TovaniBookPost& b) {
        const ReplayKey& ka = keys[a.txid];
        const ReplayKey& kb = keys[b.txid];
        if (ka.at != kb.at) return ka.at < kb.at;
        if (ka.rank != kb.rank) return ka.rank < kb.rank;
        return a.txid < b.txid;
    });
}
