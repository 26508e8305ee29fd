// The program's built-in settings: service endpoints, the home server and its pinned
// address, the marketplace's addresses and the art-tag label. Nothing else reads
// configuration. Tests point the endpoints at loopback fakes through base/test_seams.h;
// whole-program demos do it with the environment variable ZT_LOOPBACK_ENDPOINTS
// ("home=URL,woc=URL,onesat=URL,arc=URL,product=URL"), which is honoured only when it names
// every endpoint and each is a loopback address.
#pragma once

#include <array>
#include <memory>
#include <string>

// One of the family's house arcade games. Only the oracle addresses are read: the house-oracle
// test compares the first and the third, the own-address list takes all three it holds keys for.
struct OvHouseGame {
    std::string key;
    std::string name;
    std::string category;
    std::array<std::string, 3> oracles;  // first, second and third oracle address (P2PKH)
};

struct OvSettings {
    std::string home_host;           // the home server's host name (TLS name, Host header)
    std::string home_ipv4;           // the IPv4 address the home host is pinned to
    int home_port = 443;             // the port of the pin (a loopback fake's port in tests)
    std::string home_base;           // "https://" + home_host, or a loopback fake's base
    std::string paymail_domain;      // the family's paymail domain
    std::string woc_base;            // WhatsOnChain API base, path /v1/bsv/main
    std::string onesat_host;         // 1Sat ordinals host (content paths sit under it)
    std::string onesat_base;         // onesat_host + "/api"
    std::string arc_base;            // ARC broadcaster base
    std::string product_page;        // the product page read by the update check
    std::string house_address;       // marketplace house fee address
    std::string book_oracle_address; // marketplace book oracle address
    std::string report_fee_address;
    std::string report_oracle_address;
    std::string identity_oracle_address;
    std::string architect_handle;
    std::string art_tag_label;       // 13 ASCII characters; SHA-256 of it is the art-tag key
    std::array<OvHouseGame, 3> house_games;  // "blocks", "raiders", "bricks", in that order
    bool loopback = false;           // endpoints point at loopback fakes: plain http allowed, and
                                     // the home pin applies only when home_ipv4 is loopback
};

// The settings in force: an immutable snapshot, never changed once published, so a reader
// may keep it for as many reads as it likes (ov_settings()->woc_base, or one local reference
// for several). Only the test seams replace it. Any thread; no lock of the caller's.
std::shared_ptr<const OvSettings> ov_settings();
// The built-in values, ignoring any override.
OvSettings ov_settings_builtin();
// True when the http(s) URL's host is 127.0.0.0/8 (plain dotted decimal), localhost or [::1];
// false for user info ("user@host") and anything else a resolver might read another way.
bool ov_settings_is_loopback_url(const std::string& url);
