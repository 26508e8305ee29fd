// The chain the change-coin tests ask: the sandbox chain that CTest's fixture started, reset to
// the change_coins scenario (coins of the fixture mnemonic's funds key 0, one above 1,500 BSV).
// Test bodies speak through these verbs: a transaction submitted to WhatsOnChain or ARC and held
// from the other service by the sandbox's lag control, a hex copy answered through a scripted
// route fault, and the sandbox's own request log and state dump to judge what happened.
#pragma once

#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "net/http.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CoinsOutpoint {
    std::string txid;
    int32_t vout = -1;
};

class CoinsChain {
public:
    ~CoinsChain()
    {
        if (started_) ov_settings_reset();
    }
    // Resets the sandbox to the scenario and puts its endpoints in force; false (with the
    // reason reported) when the sandbox cannot be reached.
    bool start()
    {
        std::string error;
        nlohmann::json info;
        // The endpoints go in force first: the client speaks plain HTTP only to those in force.
        if (!ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox_, error) ||
            !ov_settings_set_for_test(ov_sandbox_settings(sandbox_))) {
            ADD_FAILURE() << "no sandbox: " << error;
            return false;
        }
        started_ = true;
        if (!ov_sandbox_post(sandbox_, "reset", {{"scenario", "change_coins"}}, info, error) ||
            info.value("name", "") != "change_coins") {
            ADD_FAILURE() << "the sandbox did not load the scenario: " << error << info.dump();
            return false;
        }
        mark_ = 0;
        return true;
    }
    // The unspent coin of the address with exactly these satoshis, as the network holds it.
    CoinsOutpoint coin(const std::string& address, int64_t sats)
    {
        for (const nlohmann::json& c : state()["utxos"].value(address, nlohmann::json::array()))
            if (c.value("satoshis", int64_t{-1}) == sats) return {c.value("txid", ""), c.value("vout", -1)};
        ADD_FAILURE() << "the sandbox holds no coin of " << sats << " sats at " << address;
        return {};
    }
    // Submits the signed transaction so that exactly the named services know it (through
    // WhatsOnChain's broadcast, or ARC's when only ARC is to know it; the other held back). A
    // transaction for neither is never submitted: a send the network dropped. Returns its
    // txid, or "" when the service refused it.
    std::string publish(const std::string& hex, bool at_woc = true, bool at_arc = true)
    {
        const std::string txid = txid_of(hex);
        bool taken = true;
        if (at_woc && !at_arc) taken = control("lag", {{"service", "arc"}, {"hold", true}});
        if (!at_woc && at_arc) taken = control("lag", {{"service", "woc"}, {"hold", true}});
        if (taken && at_woc) taken = submit_woc(hex, txid);
        else if (taken && at_arc) taken = submit_arc(hex, txid);
        // The hold did what it should: each service knows the transaction or not, as asked.
        EXPECT_EQ(knows(sandbox_.woc + "/tx/" + txid + "/hex"), at_woc) << "WhatsOnChain";
        EXPECT_EQ(knows(sandbox_.arc + "/v1/tx/" + txid), at_arc) << "ARC";
        mark_ = service_log().size();
        return taken ? txid : std::string();
    }
    // WhatsOnChain answers this hex as the transaction txid, whatever it hashes to.
    bool serve_hex(const std::string& txid, const std::string& hex)
    {
        return control("fault", {{"service", "woc"},
                                 {"method", "GET"},
                                 {"path", woc_path() + "/tx/" + txid + "/hex"},
                                 {"kind", "status"},
                                 {"status", 200},
                                 {"type", "text/plain"},
                                 {"body", hex},
                                 {"count", 1000}});
    }
    // Requests the services logged since the last publish (its own checks not counted).
    size_t requests() { return recent_log().size(); }
    // Those of the service to exactly this path under WhatsOnChain's base (woc) or at the root
    // (the others).
    std::vector<nlohmann::json> asked(const std::string& service, const std::string& path)
    {
        const std::string full = service == "woc" ? woc_path() + path : path;
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& r : recent_log())
            if (r.value("service", "") == service && r.value("path", "") == full) out.push_back(r);
        return out;
    }
    // Those of the service whose path names the txid.
    std::vector<nlohmann::json> asked_about(const std::string& service, const std::string& txid)
    {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& r : recent_log())
            if (r.value("service", "") == service && r.value("path", "").find(txid) != std::string::npos)
                out.push_back(r);
        return out;
    }
    // True when the network holds the output unspent at the address with these satoshis.
    bool holds(const std::string& address, const std::string& txid, int32_t vout, int64_t sats)
    {
        for (const nlohmann::json& c : state()["utxos"].value(address, nlohmann::json::array()))
            if (c.value("txid", "") == txid && c.value("vout", -1) == vout && c.value("satoshis", int64_t{-1}) == sats)
                return true;
        return false;
    }
    nlohmann::json state()
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox_, "state", out, error)) << error;
        return out;
    }

    static std::string txid_of(const std::string& hex)
    {
        OvHash256 id = ov_sha256d(ov_kelvo_hex_decode(hex));
        std::reverse(id.begin(), id.end());
        return ov_kelvo_hex_encode(id.data(), id.size());
    }

private:
    bool control(const std::string& route, const nlohmann::json& body)
    {
        nlohmann::json answer;
        std::string error;
        if (ov_sandbox_post(sandbox_, route, body, answer, error) && answer.value("ok", false)) return true;
        ADD_FAILURE() << route << ": " << error << answer.dump();
        return false;
    }
    bool submit_woc(const std::string& hex, const std::string& txid)
    {
        std::string answer, error;
        const nlohmann::json body = {{"txhex", hex}};
        const bool ok = ov_kelvo_http_post_json(sandbox_.woc + "/tx/raw", body.dump(), answer, error, 30, 1);
        if (ok && nlohmann::json::parse(answer, nullptr, false) == nlohmann::json(txid)) return true;
        ADD_FAILURE() << "WhatsOnChain refused the transaction: " << error << answer;
        return false;
    }
    bool submit_arc(const std::string& hex, const std::string& txid)
    {
        std::string answer, error;
        const nlohmann::json body = {{"rawTx", hex}};
        const bool ok = ov_kelvo_http_post_json(sandbox_.arc + "/v1/tx", body.dump(), answer, error, 30, 1);
        const nlohmann::json doc = nlohmann::json::parse(answer, nullptr, false);
        if (ok && doc.is_object() && doc.value("txid", "") == txid && doc.value("txStatus", "") == "SEEN_ON_NETWORK")
            return true;
        ADD_FAILURE() << "ARC refused the transaction: " << error << answer;
        return false;
    }
    static bool knows(const std::string& url)
    {
        std::string body, error;
        if (ov_kelvo_http_get(url, body, error, 10, false)) return true;
        EXPECT_EQ(error.rfind("HTTP 404", 0), 0u) << url << ": " << error;
        return false;
    }
    // The services' request log since the reset.
    std::vector<nlohmann::json> service_log()
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox_, "log", out, error)) << error;
        const nlohmann::json list = out.value("requests", nlohmann::json::array());
        return std::vector<nlohmann::json>(list.begin(), list.end());
    }
    std::vector<nlohmann::json> recent_log()
    {
        std::vector<nlohmann::json> log = service_log();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, log.size())));
        return log;
    }
    // "/v1/bsv/main": the path part of WhatsOnChain's base.
    std::string woc_path() const
    {
        const size_t host = sandbox_.woc.find("://");
        const size_t slash = host == std::string::npos ? std::string::npos : sandbox_.woc.find('/', host + 3);
        return slash == std::string::npos ? std::string() : sandbox_.woc.substr(slash);
    }

    OvSandbox sandbox_;
    bool started_ = false;
    size_t mark_ = 0;  // the log's length after the last publish
};
