/*
 * Walks forward from one token outpoint with a depth-first stack. Each visited output is fetched
 * from the explorer and its inscription read: an unspent one owned by a wallet address is
 * reported, and a spent one pushes the spender's inscribed outputs. The first token id seen fixes
 * which token the walk follows, and outputs of another token are skipped. A visited set stops
 * loops, while a step limit and the wallet generation bound the walk.
 */
#include "inventory/bsv20_trace.h"

#include "chain/address.h"
#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "inventory/explorer.h"
#include "inventory/watch.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {

struct Trace {
    std::vector<std::string> stack;
    std::set<std::string> visited;
    std::string token_id;
    // Borrowed from the caller of ov_kelvo_trace_bsv20 and valid only during that call.
    const std::vector<std::string>* addresses = nullptr;
    std::vector<LocalOrd>* out = nullptr;
    bool follow = false;
};

std::string token_id_of(const Bsv20Fields& f, const std::string& origin)
{
    if (!f.id.empty()) return f.id;
    // A deploy without an id is identified by its own origin.
    if (f.op == "deploy" || f.op == "deploy+mint") return origin;
    return "";
}

bool other_token(const Trace& t, const std::string& id)
{
    // An empty id on either side never counts as another token.
    return !id.empty() && !t.token_id.empty() && id != t.token_id;
}

void report_unspent(Trace& t, const std::string& outpoint, const std::string& txid, int32_t vout,
                    const OvHash160& owner, const Bsv20Fields& f)
{
    for (const std::string& address : *t.addresses) {
        OvHash160 hash{};
        // Addresses that do not decode are skipped; the first matching address gets the single
        // entry.
        if (!ov_kelvo_address_decode(address, hash) || hash != owner) continue;
        LocalOrd lot;
        lot.origin = outpoint;
        lot.txid = txid;
        lot.vout = vout;
        lot.type = "application/bsv-20";
        lot.address = address;
        lot.name = f.name;
        lot.icon = f.icon;
        t.out->push_back(std::move(lot));
        return;
    }
}

void push_spender_outputs(Trace& t, const std::string& spender)
{
    nlohmann::json doc;
    if (!ov_kelvo_fetch_tx_json(spender, doc) || !doc.contains("vout") || !doc["vout"].is_array()) return;
    int index = -1;
    for (const nlohmann::json& o : doc["vout"]) {
        const bool has_n = o.is_object() && o.contains("n") && o["n"].is_number_integer();
        // An output without an integer "n" takes the previous index plus one, so a first output
        // without it gets 0.
        index = has_n ? o["n"].get<int>() : index + 1;
        OvHash160 owner{};
        Bsv20Fields f;
        std::string origin;
        if (!ov_kelvo_parse_vout_inscription(o, spender, index, owner, f, origin)) continue;
        if (other_token(t, token_id_of(f, origin))) continue;
        t.stack.push_back(spender + "_" + std::to_string(index));
    }
}

void visit(Trace& t, const std::string& outpoint)
{
    std::string txid;
    int32_t vout = 0;
    nlohmann::json doc;
    if (!ov_kelvo_parse_outpoint(outpoint, txid, vout) || !ov_kelvo_fetch_tx_json(txid, doc)) return;
    auto outs = doc.find("vout");
    if (outs == doc.end() || !outs->is_array() || static_cast<size_t>(vout) >= outs->size()) return;
    OvHash160 owner{};
    Bsv20Fields f;
    std::string origin;
    if (!ov_kelvo_parse_vout_inscription((*outs)[static_cast<size_t>(vout)], txid, vout, owner, f, origin)) return;
    const std::string id = token_id_of(f, origin);
    if (!id.empty()) {
        if (t.token_id.empty()) t.token_id = id;
        // With follow set, the token id is also queued as an outpoint, unless it is this outpoint
        // or already visited.
        if (t.follow && id != outpoint && !t.visited.count(id)) t.stack.push_back(id);
    }
    if (other_token(t, id)) return;
    std::string spender;
    const int status = ov_kelvo_spent_status(txid, vout, spender);
    // Any other status, neither spent nor known unspent, ends this branch without a report.
    if (status == OV_NO_SPENDER) report_unspent(t, outpoint, txid, vout, owner, f);
    if (status == OV_SPENT) push_spender_outputs(t, spender);
}

}  // namespace

void ov_kelvo_trace_bsv20(const std::string& start, const std::vector<std::string>& wallet_addresses,
                          std::vector<LocalOrd>& out, bool follow_token_id, uint32_t generation)
{
    // 66 is the shortest outpoint: 64 txid digits, "_" and one index digit.
    if (start.size() < 66 || wallet_addresses.empty()) return;
    Trace t;
    t.addresses = &wallet_addresses;
    t.out = &out;
    t.follow = follow_token_id;
    t.stack.push_back(start);
    for (int i = 0; i < OV_KELVO_TRACE_MAX && !t.stack.empty(); ++i) {
        if (generation != 0 && generation != ov_kelvo_wallet_generation.load()) return;
        const std::string outpoint = t.stack.back();
        t.stack.pop_back();
        // Duplicates are skipped but still use up one of the OV_KELVO_TRACE_MAX steps.
        if (outpoint.empty() || !t.visited.insert(outpoint).second) continue;
        visit(t, outpoint);
    }
}
