// The chain the change-coin tests ask: which transactions WhatsOnChain and ARC know, and the hex
// WhatsOnChain serves for a txid. Test bodies speak only through these verbs, never through
// routes or answers, so the stand-in behind them can be the C++ fake service (here) or the
// sandbox chain (a transaction submitted there, held from a service by its lag control, or
// answered through its fault control) without a change to any test.
#pragma once

#include "support/fake_service.h"

#include "chain/hash.h"
#include "chain/hex.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CoinsChain {
public:
    ~CoinsChain()
    {
        settings_.reset();
        fake_.stop();  // before the maps its handlers read go away
    }
    // Starts the services and puts their endpoints in force; false when they did not start.
    bool start()
    {
        if (!fake_.start()) return false;
        fake_.set_handler(ov_fake_prefix("GET", "/v1/bsv/main/tx/"),
                          [this](const OvFakeRequest& r) { return woc_tx(r.path.substr(16)); });
        fake_.set_handler(ov_fake_prefix("GET", "/arc/v1/tx/"),
                          [this](const OvFakeRequest& r) { return arc_tx(r.path.substr(11)); });
        settings_ = std::make_unique<OvFakeSettingsScope>(fake_);
        return true;
    }
    // Makes the transaction known to the named services; returns its txid.
    std::string publish(const std::string& hex, bool at_woc = true, bool at_arc = true)
    {
        const std::string txid = txid_of(hex);
        std::lock_guard<std::mutex> guard(mutex_);
        if (at_woc) woc_hex_[txid] = hex;
        if (at_arc) arc_known_.insert(txid);
        return txid;
    }
    // WhatsOnChain answers this hex as the transaction txid, whatever it hashes to.
    void serve_hex(const std::string& txid, const std::string& hex)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        woc_hex_[txid] = hex;
    }
    // Requests either service has answered so far.
    size_t requests() const { return fake_.requests().size(); }

    static std::string txid_of(const std::string& hex)
    {
        OvHash256 id = ov_sha256d(ov_kelvo_hex_decode(hex));
        std::reverse(id.begin(), id.end());
        return ov_kelvo_hex_encode(id.data(), id.size());
    }

private:
    // /tx/<txid> (explorer JSON) and /tx/<txid>/hex.
    OvFakeAnswer woc_tx(const std::string& rest)
    {
        const std::string txid = rest.substr(0, 64);
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = woc_hex_.find(txid);
        if (it == woc_hex_.end()) return ov_fake_text(404, "Not Found");
        if (rest == txid + "/hex") return ov_fake_text(200, it->second);
        if (rest == txid) return ov_fake_json({{"txid", txid}, {"hex", it->second}});
        return ov_fake_text(404, "Not Found");
    }
    OvFakeAnswer arc_tx(const std::string& txid)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!arc_known_.count(txid))
            return ov_fake_json({{"status", 404}, {"title", "Not found"}, {"detail", "transaction not found"}}, 404);
        return ov_fake_json({{"txid", txid}, {"txStatus", "SEEN_ON_NETWORK"}, {"extraInfo", ""}});
    }

    OvFakeService fake_;
    std::unique_ptr<OvFakeSettingsScope> settings_;
    std::mutex mutex_;  // guards woc_hex_ and arc_known_ (handlers run on connection threads)
    std::map<std::string, std::string> woc_hex_;
    std::set<std::string> arc_known_;
};
