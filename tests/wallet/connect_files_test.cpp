/*
 * Tests the connect request and reply files. It checks the form and uniqueness of request ids, and
 * the request file's keys, layout and path. It maps each possible reply text to a state and a
 * wallet id. It also checks that reading an approval binds nothing. The ConnectTest fixture
 * supplies an app-mode instance, a scratch data folder and the path helper.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "connect_fixture.h"

using nlohmann::json;

namespace {

int64_t now_seconds()
{
    // Whole seconds since the epoch: the unit that the request's ts field is compared in.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST(ConnectRequestId, FormAndNoCollisionsWithinOneMillisecond)
{
    const std::regex form("w[0-9]{13}-[0-9a-f]{8}");
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = ov_kelvo_new_request_id();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        ids.insert(id);
    }
    // The loop makes 2000 ids in far less than 2000 milliseconds, so distinct ids show that ids
    // made within one millisecond still differ.
    EXPECT_EQ(ids.size(), 2000u);  // far more ids than milliseconds passed
}

TEST_F(ConnectTest, RequestFileContent)
{
    const int64_t before = now_seconds();
    const std::string id = ov_kelvo_write_connect_request();
    ASSERT_FALSE(id.empty());
    const std::string text = zt_read(ov_kelvo_connect_request_path(id));
    const json request = json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : request.items()) keys.push_back(item.key());
    // nlohmann::json keeps object keys sorted, so this pins the exact set of keys with no extras,
    // not the order they were written in.
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "exe", "id", "instance", "ts"}));
    EXPECT_EQ(request["app"], "Tovani");
    EXPECT_EQ(request["exe"], ov_platform_exe_path());  // the real program, whatever the tests route
    EXPECT_EQ(request["id"], id);
    EXPECT_EQ(request["instance"], "C:\\Tools\\Market");
    // The ts value must fall between the clock readings taken before and after the write.
    EXPECT_GE(request["ts"].get<int64_t>(), before);
    EXPECT_LE(request["ts"].get<int64_t>(), now_seconds());
    // An rfind at position 0 is a starts-with test on the raw text.
    EXPECT_EQ(text.rfind("{\r\n  \"app\": \"Tovani\",\r\n", 0), 0u) << text;  // indent 2, CR LF
    EXPECT_EQ(text.back(), '}');                                              // no trailing newline
    EXPECT_EQ(ov_kelvo_connect_request_path(id), path("connect/" + id + ".req.json"));
    EXPECT_FALSE(zt_exists(ov_kelvo_connect_request_path(id) + ".tmp"));
}

TEST_F(ConnectTest, RequestsOfOneMillisecondGetTheirOwnFiles)
{
    std::set<std::string> ids;
    // Fifty quick writes share milliseconds. Both the ids and the files must number fifty, so no
    // request overwrote another.
    for (int i = 0; i < 50; ++i) ids.insert(ov_kelvo_write_connect_request());
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(request_files().size(), 50u);
}

TEST_F(ConnectTest, NoRequestOutsideAppMode)
{
    ov_kelvo_app_mode = false;
    // Outside app mode the call returns an empty id and does not even create the connect folder.
    EXPECT_EQ(ov_kelvo_write_connect_request(), "");
    EXPECT_FALSE(zt_exists(path("connect")));
}

// One row of ReplyTable: the reply file's text, the state and wallet id expected from
// ov_kelvo_connect_reply_state, and the word expected from ov_kelvo_read_connect_reply.
struct ReplyCase {
    const char* reply;  // nullptr: no reply file
    OvKelvoReplyState state;
    const char* wallet_id;
    const char* text;   // ov_kelvo_read_connect_reply
};

TEST_F(ConnectTest, ReplyTable)
{
    using S = OvKelvoReplyState;
    // A missing file is pending. An empty, blank or cut-off file is unreadable yet still reads as
    // pending. Text after a complete object is ignored. The reply is ok only if ok is the boolean
    // true and any wallet_id is a string. A missing or empty wallet_id is still ok, with an empty
    // id. Anything else is denied.
    const std::vector<ReplyCase> cases = {
        {nullptr, S::pending, "", "pending"},
        {"", S::unreadable, "", "pending"},
        {"  \r\n", S::unreadable, "", "pending"},
        {"{\"ok\": true, \"wallet_", S::unreadable, "", "pending"},
        {"{\"ok\":true,\"wallet_id\":\"w1\"}", S::ok, "w1", "ok"},
        {"{\"ok\":true,\"wallet_id\":\"w1\"} and more", S::ok, "w1", "ok"},
        {"{\"ok\":true}", S::ok, "", "ok"},
        {"{\"ok\":true,\"wallet_id\":\"\"}", S::ok, "", "ok"},
        {"{\"ok\":true,\"wallet_id\":\"w9\",\"extra\":[1]}", S::ok, "w9", "ok"},
        {"{\"ok\":false,\"wallet_id\":\"w1\"}", S::denied, "", "denied"},
        {"{\"wallet_id\":\"w1\"}", S::denied, "", "denied"},
        {"{\"ok\":\"yes\"}", S::denied, "", "denied"},
        {"{\"ok\":1}", S::denied, "", "denied"},
        {"{\"ok\":null}", S::denied, "", "denied"},
        {"{\"ok\":true,\"wallet_id\":7}", S::denied, "", "denied"},
        {"{\"ok\":true,\"wallet_id\":null}", S::denied, "", "denied"},
        {"[{\"ok\":true}]", S::denied, "", "denied"},
        {"true", S::denied, "", "denied"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "(no file)");
        // A fresh id for each row, so no reply file from an earlier row is seen.
        const std::string id = ov_kelvo_new_request_id();
        if (c.reply) zt_write(ov_kelvo_connect_reply_path(id), c.reply);
        const OvKelvoReply reply = ov_kelvo_connect_reply_state(id);
        EXPECT_EQ(reply.state, c.state);
        EXPECT_EQ(reply.wallet_id, c.wallet_id);
        EXPECT_EQ(ov_kelvo_read_connect_reply(id), c.text);
    }
    // An empty request id is denied outright, not reported as pending.
    EXPECT_EQ(ov_kelvo_connect_reply_state("").state, S::denied);
    EXPECT_EQ(ov_kelvo_read_connect_reply(""), "denied");
}

TEST_F(ConnectTest, ReadingAnApprovalBindsNothing)
{
    const std::string id = ov_kelvo_new_request_id();
    zt_write(ov_kelvo_connect_reply_path(id), "{\"ok\":true,\"wallet_id\":\"w1\"}");
    EXPECT_EQ(ov_kelvo_read_connect_reply(id), "ok");
    EXPECT_EQ(held_id(), "");
    EXPECT_FALSE(zt_exists(bind_path()));
}
