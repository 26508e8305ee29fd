// TEMPORARY: a minimal scripted HTTP fake on 127.0.0.1 for the identity-lookup tests, until
// the shared fake-service harness lands; then home_identity_fake.cpp moves onto it and this
// pair goes. Plain HTTP/1.1, one connection at a time, "Connection: close" on every answer.
#pragma once

#include <string>
#include <vector>

struct TmpFakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location;  // sent as a Location header when non-empty
};

// A reply with the given status and body (JSON content type, no Location).
TmpFakeReply tmp_fake_reply(int status, const std::string& body, const std::string& content_type = "application/json");

struct TmpFakeServer;

// Starts listening on 127.0.0.1 at a free port; null on failure.
TmpFakeServer* tmp_fake_start();
// Stops the server and frees it.
void tmp_fake_stop(TmpFakeServer* server);
// "http://127.0.0.1:PORT".
std::string tmp_fake_base(TmpFakeServer* server);
// Answers method + path (the raw request target, query included) with reply; unrouted
// requests get 404 {"error":"not found"}.
void tmp_fake_route(TmpFakeServer* server, const std::string& method, const std::string& target,
                    const TmpFakeReply& reply);
// The request lines seen so far ("GET /target"), oldest first.
std::vector<std::string> tmp_fake_requests(TmpFakeServer* server);
void tmp_fake_clear_requests(TmpFakeServer* server);
