/*
 * Writes this program's connect request as a JSON file in the data folder's connect directory, and
 * reads Kelvo's reply file for the same id as a pending, unreadable, ok or denied state. The id
 * links the two files. ov_kelvo_write_connect_request picks a fresh id, writes the request in one
 * replace and returns the id. A poller then passes that id to ov_kelvo_connect_reply_state or
 * ov_kelvo_read_connect_reply until the state is final. Nothing here deletes either file.
 */
#include "wallet/connect_files.h"

#include <openssl/rand.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "base/data_dir.h"
#include "chain/hex.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/registry.h"
#include "wallet/registry_files.h"

using nlohmann::json;

namespace {

std::string connect_dir()
{
    return ov_base_dir() + "/connect";
}

std::string random_suffix()
{
    uint8_t bytes[4] = {};
    // RAND_bytes returns 1 on success; on any other result the bytes come from std::random_device
    // instead, so an id is still produced when OpenSSL cannot give randomness.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rd());
    }
    return ov_kelvo_hex_encode(bytes, sizeof bytes);
}

int64_t unix_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

json request_body(const std::string& id)
{
    json body = json::object();
    body["app"] = ov_kelvo_app_name;
    const std::string exe = ov_platform_exe_path();
    // "exe" is left out, rather than written empty, when the platform cannot tell this program's
    // path.
    if (!exe.empty()) body["exe"] = exe;
    body["id"] = id;
    body["instance"] = ov_kelvo_app_instance_utf8();
    // Whole seconds since 1970 by the system clock, so the stamp follows any change to the wall
    // clock.
    body["ts"] = unix_seconds();
    return body;
}

// The approval's fields; a complete value of the wrong shape is a denial.
OvKelvoReply reply_from_json(const json& value)
{
    OvKelvoReply reply;
    // Denied is the start so each early return reports a complete but malformed reply as a denial:
    // {"ok":true} gives ok with wallet_id "", while {"ok":"yes"} or {"ok":true,"wallet_id":5} give
    // denied.
    reply.state = OvKelvoReplyState::denied;
    if (!value.is_object()) return reply;
    auto ok = value.find("ok");
    if (ok == value.end() || !ok->is_boolean() || !ok->get<bool>()) return reply;
    auto id = value.find("wallet_id");
    if (id != value.end()) {
        if (!id->is_string()) return reply;
        reply.wallet_id = id->get<std::string>();
    }
    reply.state = OvKelvoReplyState::ok;
    return reply;
}

} // namespace

std::string ov_kelvo_new_request_id()
{
    return ov_kelvo_new_id() + "-" + random_suffix();
}

std::string ov_kelvo_connect_request_path(const std::string& id)
{
    return connect_dir() + "/" + id + ".req.json";
}

std::string ov_kelvo_connect_reply_path(const std::string& id)
{
    return connect_dir() + "/" + id + ".rep.json";
}

std::string ov_kelvo_write_connect_request()
{
    // Outside app mode no folder is made and no file written; the empty id then reads as denied in
    // ov_kelvo_connect_reply_state.
    if (!ov_kelvo_app_mode) return {};
    ov_platform_create_dirs(connect_dir());  // a failure shows as a request that cannot be written
    std::string id = ov_kelvo_new_request_id();
    // Draws up to four more ids while a request file with the current id already exists.
    for (int tries = 0; tries < 4 && ov_kelvo_file_exists(ov_kelvo_connect_request_path(id)); ++tries)
        id = ov_kelvo_new_request_id();
    std::string err;
    const std::string text = ov_json_crlf(ov_json_dump(request_body(id), 2));
    // The error text is dropped; the caller only sees the empty id.
    if (!ov_platform_write_file_atomic(ov_kelvo_connect_request_path(id), text, err)) return {};
    return id;
}

OvKelvoReply ov_kelvo_connect_reply_state(const std::string& id)
{
    OvKelvoReply reply;
    // An empty id, such as a failed write's, is a final denial without touching the disk.
    if (id.empty()) {
        reply.state = OvKelvoReplyState::denied;
        return reply;
    }
    std::string text;
    switch (ov_kelvo_read_file_status(ov_kelvo_connect_reply_path(id), text)) {
    case OvFileRead::missing:
        return reply;
    // A file that exists but cannot be read is unreadable, not denied, so a poller keeps waiting.
    case OvFileRead::failed:
        reply.state = OvKelvoReplyState::unreadable;
        return reply;
    case OvFileRead::ok:
        break;
    }
    json value;
    // Only the first JSON value is parsed; a half-written reply fails here and stays unreadable
    // until it is complete.
    if (!ov_json_parse_first(text, value)) {
        reply.state = OvKelvoReplyState::unreadable;
        return reply;
    }
    return reply_from_json(value);
}

std::string ov_kelvo_read_connect_reply(const std::string& id)
{
    switch (ov_kelvo_connect_reply_state(id).state) {
    case OvKelvoReplyState::ok:
        return "ok";
    case OvKelvoReplyState::denied:
        return "denied";
    // Pending and unreadable both land here, so this text form cannot tell a missing reply from
    // one still being written.
    default:
        return "pending";
    }
}

std::string ov_kelvo_parked_dir()
{
    const std::string dir = ov_base_dir() + "/parked";
    // Creation errors are ignored and the folder is made again on each call; the path is returned
    // even when it does not exist.
    ov_platform_create_dirs(dir);
    return dir;
}
