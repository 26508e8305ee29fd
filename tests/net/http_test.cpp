/*
 * Exercises the program's libcurl request layer against the fixture's loopback fake service: error
 * texts, URL encoding, statuses, the 429 back-off, the time-out floor, the per-handle policy of
 * protocols, redirects and body caps, the home-host pin and the kept-alive POST. Each test gives
 * `fake` answers by route, either queued for one use or set as a default, and calls the request
 * functions on url(path). It then checks what the fake logged (requests, headers, connections,
 * arrival times) against the options the handle was given, which it reads back through
 * ov_test_http_last_request. Back-off waits are read from ov_test_sleeps, except in the one test
 * that switches to real sleeps.
 */
#include "net/http.h"
#include "base/settings.h"
#include "base/text.h"
#include "support/fake_fixture.h"
#include "support/fake_shapes.h"
#include "support/net_guard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Multi-byte UTF-8 characters: the en dash takes three bytes and é takes two, so the excerpt cases
// below can place one across the 120-byte limit.
const std::string en_dash = "\xE2\x80\x93";
const std::string e_acute = "\xC3\xA9";

using Clock = std::chrono::steady_clock;

// Whole milliseconds passed on the steady clock since the given point; the time-out test bounds
// each failing call with it.
long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Copies the strings of a curl_slist in list order, so pin entries can be compared as a vector.
std::vector<std::string> list_entries(const curl_slist* list)
{
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(list->data);
    return out;
}

using HttpTest = OvFakeTest;

// ---- error texts -----------------------------------------------------------------------

struct ErrorTextCase {
    long status;
    std::string body;
    std::string expected;
};

// A 429 always yields the fixed rate-limit text, whatever its body. A body starting with lower- or
// upper-case HTML markup is not quoted, but mixed case is. Trailing CR, LF and spaces are trimmed
// while tabs are kept, and a body that trims to nothing leaves the bare status. Otherwise the
// excerpt follows an en dash and stops at the last whole character ending by byte 120: 118 x plus
// é ends at byte 120 and stays, while 119 x plus é would end at 121 and is dropped.
TEST(HttpErrorText, StatusAndExcerpt)
{
    const std::string long_body(300, 'x');
    const std::vector<ErrorTextCase> cases = {
        {429, "slow down", ov_kelvo_http_429_text},
        {429, "", ov_kelvo_http_429_text},
        {502, "<html><body>bad gateway</body></html>", "HTTP 502"},
        {500, "<!DOCTYPE html><p>oops</p>", "HTTP 500"},
        {503, "<HTML>down</HTML>", "HTTP 503"},
        {404, "", "HTTP 404"},
        {400, "bad request\r\n \n", "HTTP 400 " + en_dash + " bad request"},
        {500, long_body + "\r\n", "HTTP 500 " + en_dash + " " + long_body.substr(0, 120)},
        {500, "<Html>mixed case is not HTML</Html>", "HTTP 500 " + en_dash + " <Html>mixed case is not HTML</Html>"},
        {500, "\t tab stays\t", "HTTP 500 " + en_dash + " \t tab stays\t"},
        {503, "\r\n\r\n", "HTTP 503"},  // nothing left to quote
        // The excerpt ends on a character boundary at or before byte 120.
        {500, std::string(119, 'x') + e_acute + "tail", "HTTP 500 " + en_dash + " " + std::string(119, 'x')},
        {500, std::string(118, 'x') + e_acute + "tail", "HTTP 500 " + en_dash + " " + std::string(118, 'x') + e_acute},
        {500, std::string(118, 'x') + en_dash + "tail", "HTTP 500 " + en_dash + " " + std::string(118, 'x')},
        {500, std::string(117, 'x') + en_dash + "tail", "HTTP 500 " + en_dash + " " + std::string(117, 'x') + en_dash},
        {500, std::string(119, 'x') + "\xF0\x9F\x98\x80", "HTTP 500 " + en_dash + " " + std::string(119, 'x')},
    };
    for (const ErrorTextCase& c : cases) {
        const std::string text = ov_kelvo_http_error_text(c.status, c.body);
        EXPECT_EQ(text, c.expected) << c.status << " " << c.body;
        // Every text must still be valid UTF-8; a cut inside a character would fail here.
        EXPECT_TRUE(ov_utf8_valid(text)) << text;
    }
    EXPECT_EQ(std::string(ov_kelvo_http_429_text),
              "HTTP 429 " + en_dash + " WhatsOnChain is rate-limiting. Wait a few seconds and try again.");
}

// Only letters, digits and -._~ pass through. Every other byte, including the space and each byte
// of é, becomes % and two upper-case hex digits.
TEST(HttpUrlEncode, KeepsUnreservedOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a/b+c=", "a%2Fb%2Bc%3D"},
        {"x y&z?#%", "x%20y%26z%3F%23%25"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ov_kelvo_url_encode(c.first), c.second);
}

// ---- what every request carries ----------------------------------------------------------

TEST_F(HttpTest, EveryRequestCarriesTheUserAgentAndPostsSendTheBodyUnchanged)
{
    fake.set_default(ov_fake_prefix("", "/"), ov_fake_text(200, "ok"));
    // The odd spacing and the non-ASCII character show that the POST body is sent byte for byte,
    // not re-serialised.
    const std::string json = "{\"b\": 1,  \"a\":\"\xC3\xA9\"}";
    std::string body, error;
    // The GET's last two arguments are the time-out in seconds and whether a 404 counts as
    // success; the POST's last argument is its number of attempts.
    ASSERT_TRUE(ov_kelvo_http_get(url("/get"), body, error, 5, false)) << error;
    ASSERT_TRUE(ov_kelvo_http_post_json(url("/post"), json, body, error, 5, 1)) << error;
    OvKelvoHttpKeepAlive record;
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, url("/kept"), json, body, error)) << error;
    std::vector<OvFakeRequest> log = fake.requests();
    ASSERT_EQ(log.size(), 3u);
    // All three request kinds send the same user agent, the kept-alive one included.
    for (const OvFakeRequest& r : log) EXPECT_EQ(r.header("user-agent"), "Orvanet-Kelvo/0.1") << r.path;
    EXPECT_EQ(log[0].method, "GET");
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(log[i].method, "POST");
        EXPECT_EQ(log[i].header("content-type"), "application/json");
        EXPECT_EQ(log[i].body, json);
    }
}

// ---- statuses ----------------------------------------------------------------------------

struct NotFoundCase {
    bool accept_404;
    std::string body;
    bool ok;
    std::string error;
};

TEST_F(HttpTest, NotFoundSucceedsOnlyWithTheAcceptFlag)
{
    // With the accept flag a 404 succeeds with an empty error, whatever its body. Without the
    // flag, the error follows the same rules as ov_kelvo_http_error_text, so an HTML body gives
    // the bare status.
    const std::vector<NotFoundCase> cases = {
        {true, "{\"error\":\"unknown\"}", true, ""},
        {true, "", true, ""},
        {false, "", false, "HTTP 404"},
        {false, "<html>gone</html>", false, "HTTP 404"},
        {false, "Address not found\n", false, "HTTP 404 " + en_dash + " Address not found"},
    };
    for (const NotFoundCase& c : cases) {
        fake.queue(ov_fake_route("GET", "/missing"), ov_fake_text(404, c.body));
        // The error starts as "stale" so the test sees it cleared to empty on success, not left
        // untouched.
        std::string body = "stale", error = "stale";
        EXPECT_EQ(ov_kelvo_http_get(url("/missing"), body, error, 5, c.accept_404), c.ok) << c.body;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body, c.body);  // the answer's body stays for the caller either way
    }
}

TEST_F(HttpTest, OtherStatusesFailWithTheirErrorText)
{
    const std::string long_body(300, 'e');
    fake.queue(ov_fake_route("GET", "/x"), ov_fake_text(500, long_body + "\r\n"));
    fake.queue(ov_fake_route("POST", "/x"), ov_fake_text(502, "<html>bad gateway</html>"));
    std::string body, error;
    // Even with the 404 flag set, a 500 fails: its 300-byte body loses the trailing CR LF and is
    // quoted to its first 120 bytes.
    EXPECT_FALSE(ov_kelvo_http_get(url("/x"), body, error, 5, true));
    EXPECT_EQ(error, "HTTP 500 " + en_dash + " " + long_body.substr(0, 120));
    EXPECT_FALSE(ov_kelvo_http_post_json(url("/x"), "{}", body, error, 5, 3));
    // The 502's HTML body is not quoted.
    EXPECT_EQ(error, "HTTP 502");
    EXPECT_EQ(fake.requests().size(), 2u);  // no retry on other statuses
}

// ---- rate-limit back-off -----------------------------------------------------------------

TEST_F(HttpTest, GetBacksOffFourHundredEightHundredSixteenHundredThenGivesUp)
{
    ov_kelvo_http_set_sleep_for_test(nullptr);  // the real sleeps, measured loosely
    fake.set_default(ov_fake_route("GET", "/limited"), ov_fake_text(429, "Too many requests"));
    std::string body, error;
    // A GET makes one try plus three retries on 429, four requests in all, and then fails with the
    // rate-limit text.
    EXPECT_FALSE(ov_kelvo_http_get(url("/limited"), body, error, 5, false));
    EXPECT_EQ(error, ov_kelvo_http_429_text);
    std::vector<OvFakeRequest> log = fake.requests();
    ASSERT_EQ(log.size(), 4u);
    const int64_t waits[] = {400, 800, 1600};
    for (int i = 0; i < 3; ++i) {
        // The gaps come from the fake's arrival times. Each may fall 20 ms under or run up to 700
        // ms over its planned wait, so the 400, 800, 1600 doubling is checked loosely.
        int64_t gap = log[i + 1].at_ms - log[i].at_ms;
        EXPECT_GE(gap, waits[i] - 20) << "wait " << i;
        EXPECT_LT(gap, waits[i] + 700) << "wait " << i;
    }
}

// Selects which of the three request functions a table row calls.
enum class Call { get, post, keepalive };

// One back-off row. The statuses are queued in order on the row's own path, requests is how many
// of them the call should use, and sleeps lists the waits it should record between them.
struct BackoffCase {
    const char* name;
    Call call;
    int attempts;  // POST only
    std::vector<int> statuses;
    bool ok;
    size_t requests;
    std::vector<int> sleeps;
};

TEST_F(HttpTest, BackoffTable)
{
    // A GET allows four requests and a POST its own attempts count, sleeping 400, 800 and 1600 ms
    // between tries. With attempts of 0 or below the POST sends nothing, yet it still fails with
    // the rate-limit text. The kept-alive POST gives up on the first 429.
    const std::vector<BackoffCase> cases = {
        {"get 429 then 200", Call::get, 0, {429, 200}, true, 2, {400}},
        {"get three 429 then 200", Call::get, 0, {429, 429, 429, 200}, true, 4, {400, 800, 1600}},
        {"get four 429", Call::get, 0, {429, 429, 429, 429, 200}, false, 4, {400, 800, 1600}},
        {"post 3 attempts all 429", Call::post, 3, {429, 429, 429, 200}, false, 3, {400, 800}},
        {"post 4 attempts, last 200", Call::post, 4, {429, 429, 429, 200}, true, 4, {400, 800, 1600}},
        {"post 1 attempt", Call::post, 1, {429, 200}, false, 1, {}},
        {"post 0 attempts sends nothing", Call::post, 0, {200}, false, 0, {}},
        {"post -1 attempts sends nothing", Call::post, -1, {200}, false, 0, {}},
        {"kept-alive post has no back-off", Call::keepalive, 0, {429, 200}, false, 1, {}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const BackoffCase& c = cases[n];
        SCOPED_TRACE(c.name);
        const std::string path = "/limited/" + std::to_string(n);
        for (size_t i = 0; i < c.statuses.size(); ++i)
            fake.queue(ov_fake_route("", path), ov_fake_text(c.statuses[i], "answer " + std::to_string(i)));
        // Cleared after queueing, so the request log and the recorded sleeps hold only this row's
        // call.
        fake.clear_log();
        ov_test_clear_sleeps();
        std::string body, error;
        OvKelvoHttpKeepAlive record;
        bool ok = false;
        if (c.call == Call::get) ok = ov_kelvo_http_get(url(path), body, error, 5, false);
        if (c.call == Call::post) ok = ov_kelvo_http_post_json(url(path), "{}", body, error, 5, c.attempts);
        if (c.call == Call::keepalive) ok = ov_kelvo_http_keepalive_post(record, url(path), "{}", body, error);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(fake.requests().size(), c.requests);
        EXPECT_EQ(ov_test_sleeps(), c.sleeps);
        if (ok) {
            EXPECT_EQ(error, "");
            // The body is the last answer used: with four requests it is "answer 3", not an
            // earlier 429 body.
            EXPECT_EQ(body, "answer " + std::to_string(c.requests - 1));
        } else {
            EXPECT_EQ(error, ov_kelvo_http_429_text);
        }
        // Unused answers must not leak into the next case.
        fake.set_default(ov_fake_route("", path), ov_fake_text(200, ""));
    }
}

// ---- transport failures ------------------------------------------------------------------

TEST_F(HttpTest, TransportFailuresAreNotRetried)
{
    // A dropped answer closes the connection without a reply, which libcurl reports as
    // got-nothing. The POST is allowed four attempts but sends once, so there are two requests in
    // all.
    OvFakeAnswer drop;
    drop.drop = true;
    fake.set_default(ov_fake_route("", "/drop"), drop);
    std::string body, error;
    EXPECT_FALSE(ov_kelvo_http_get(url("/drop"), body, error, 5, false));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_GOT_NOTHING));
    EXPECT_FALSE(ov_kelvo_http_post_json(url("/drop"), "{}", body, error, 5, 4));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_GOT_NOTHING));
    EXPECT_EQ(fake.requests().size(), 2u);

    // Starting and then stopping a second fake yields a base URL whose port no longer listens,
    // giving a connect failure.
    OvFakeService closed;
    ASSERT_TRUE(closed.start());
    const std::string dead = closed.base() + "/x";
    closed.stop();
    EXPECT_FALSE(ov_kelvo_http_get(dead, body, error, 5, false));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

// ---- time-outs ---------------------------------------------------------------------------

struct TimeoutCase {
    Call call;
    int timeout_s;
    int delay_ms;
    bool ok;
};

// Each row pairs a request time-out in seconds with the fake's answer delay. The 5 s row shows
// that time-outs above the floor pass through unchanged. The kept-alive POST takes no time-out
// argument and shows the same 2 s limit.
TEST_F(HttpTest, TotalTimeOutHasATwoSecondFloor)
{
    // libcurl reads 0 as "never": without the floor the 0-second cases would wait out the
    // 3.5 s answer, and the 1-second cases would give up on the 1.3 s one.
    const std::vector<TimeoutCase> cases = {
        {Call::get, 0, 1300, true},       {Call::get, 1, 1300, true},       {Call::get, 0, 3500, false},
        {Call::get, 1, 3500, false},      {Call::get, 5, 3500, true},       {Call::post, 0, 1300, true},
        {Call::post, 1, 1300, true},      {Call::post, 0, 3500, false},     {Call::post, 1, 3500, false},
        {Call::keepalive, 0, 1300, true}, {Call::keepalive, 0, 3500, false},
    };
    std::vector<char> results(cases.size());  // not vector<bool>: each thread writes its own byte
    std::vector<std::string> errors(cases.size());
    std::vector<long> took(cases.size());
    std::vector<std::thread> threads;
    // Each row runs on its own thread against its own slow path, so the test lasts about as long
    // as its slowest row rather than the sum of all rows.
    for (size_t i = 0; i < cases.size(); ++i) {
        OvFakeAnswer slow = ov_fake_text(200, "late");
        slow.delay_ms = cases[i].delay_ms;
        const std::string path = "/slow/" + std::to_string(i);
        fake.set_default(ov_fake_route("", path), slow);
        // i and path are copied into the thread. The result vectors are shared by reference, but
        // each thread writes only slot i.
        threads.emplace_back([&, i, path] {
            const TimeoutCase& c = cases[i];
            std::string body;
            OvKelvoHttpKeepAlive record;
            auto start = Clock::now();
            if (c.call == Call::get) results[i] = ov_kelvo_http_get(url(path), body, errors[i], c.timeout_s, false);
            if (c.call == Call::post)
                results[i] = ov_kelvo_http_post_json(url(path), "{}", body, errors[i], c.timeout_s, 1);
            if (c.call == Call::keepalive)
                results[i] = ov_kelvo_http_keepalive_post(record, url(path), "{}", body, errors[i]);
            took[i] = elapsed_ms(start);
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(results[i] != 0, cases[i].ok) << errors[i];
        if (cases[i].ok) continue;
        EXPECT_EQ(errors[i], curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
        // A failing row must stop between 1.9 and 3.3 s: at the 2 s floor, well before the 3.5 s
        // answer would arrive.
        EXPECT_GE(took[i], 1900);
        EXPECT_LT(took[i], 3300);
    }
}

// ---- the policy every handle carries ---------------------------------------------------

// /hop/N redirects to /hop/N-1 until /hop/0 answers.
OvFakeAnswer hop(const OvFakeRequest& r)
{
    // substr(5) skips "/hop/", so /hop/3 leaves 3. The Location is relative, so each hop stays on
    // the fake.
    int left = std::stoi(r.path.substr(5));
    if (left == 0) return ov_fake_text(200, "arrived");
    OvFakeAnswer a = ov_fake_text(302, "");
    a.headers.emplace_back("Location", "/hop/" + std::to_string(left - 1));
    return a;
}

// /big/N/length answers N bytes with a Content-Length; /big/N/chunked without one, so only the
// write callback can stop it.
OvFakeAnswer big(const OvFakeRequest& r)
{
    // The size sits between "/big/" and the next slash: /big/65537/chunked gives 65537 bytes of
    // 'z' and no Content-Length.
    const size_t slash = r.path.find('/', 5);
    OvFakeAnswer a;
    a.body.assign(std::stoul(r.path.substr(5, slash - 5)), 'z');
    a.no_length = r.path.substr(slash + 1) == "chunked";
    return a;
}

std::string big_path(size_t size, bool with_length)
{
    return "/big/" + std::to_string(size) + (with_length ? "/length" : "/chunked");
}

// The total time-out is fixed at 20 s. A body_cap of 0 leaves the default 16 MiB cap in force, as
// the rows built with one argument show.
OvHttpOptions options_with(long max_redirects, size_t body_cap = 0)
{
    OvHttpOptions o;
    o.total_timeout_s = 20;
    o.max_redirects = max_redirects;
    o.body_cap = body_cap;
    return o;
}

struct PolicyCase {
    const char* name;
    std::string path;
    OvHttpOptions options;
    bool public_settings;  // the built-in settings: no loopback override
    bool http_redirects;   // the test switch that lets redirects reach the plain-http fake
    std::string error;     // empty: the request goes through
    // The expected status, body size and request count; the status is checked only when the
    // request succeeds.
    long status;
    size_t body_size;
    size_t requests;
};

// Each row makes its handle with the one maker that every request of the program goes through.
TEST_F(HttpTest, PolicyTable)
{
    // /hop/N takes N redirects and N+1 requests before "arrived", which is 7 bytes. With 5
    // allowed, /hop/5 ends in 6 requests and a 200, while /hop/6 fails after 6 requests; asking
    // for 50 still caps at 5. With redirects off, the 302 itself is the answer. A body of exactly
    // the cap passes and one byte more fails, with or without a Content-Length, and the message
    // names the cap.
    fake.set_handler(ov_fake_prefix("", "/hop/"), hop);
    fake.set_handler(ov_fake_prefix("", "/big/"), big);
    const size_t cap = ov_kelvo_http_body_cap, small = 64 * 1024;
    const std::string refused = curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL);
    const std::string too_many = curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS);
    const std::vector<PolicyCase> cases = {
        {"plain http outside the loopback settings", "/hop/0", options_with(0), true, false, refused, 0, 0, 0},
        {"plain http to a loopback fake in tests", "/hop/0", options_with(0), false, false, "", 200, 7, 1},
        {"no redirects asked: the redirect is the answer", "/hop/1", options_with(0), false, true, "", 302, 0, 1},
        {"5 redirects pass", "/hop/5", options_with(5), false, true, "", 200, 7, 6},
        {"6 redirects fail", "/hop/6", options_with(5), false, true, too_many, 0, 0, 6},
        {"more than 5 asked: still 6 fail", "/hop/6", options_with(50), false, true, too_many, 0, 0, 6},
        {"a redirect to plain http is refused", "/hop/1", options_with(5), false, false, refused, 0, 0, 1},
        {"16 MiB with length", big_path(cap, true), options_with(0), false, false, "", 200, cap, 1},
        {"16 MiB and 1 with length", big_path(cap + 1, true), options_with(0), false, false,
         "response larger than 16 MiB", 0, 0, 1},
        {"16 MiB chunked", big_path(cap, false), options_with(0), false, false, "", 200, cap, 1},
        {"16 MiB and 1 chunked", big_path(cap + 1, false), options_with(0), false, false,
         "response larger than 16 MiB", 0, 0, 1},
        {"a lower cap, reached", big_path(small, false), options_with(0, small), false, false, "", 200, small, 1},
        {"a lower cap, passed, with length", big_path(small + 1, true), options_with(0, small), false, false,
         "response larger than 64 KiB", 0, 0, 1},
        {"a lower cap, passed, chunked", big_path(small + 1, false), options_with(0, small), false, false,
         "response larger than 64 KiB", 0, 0, 1},
        {"a cap above 16 MiB is 16 MiB", big_path(cap + 1, true), options_with(0, 2 * cap), false, false,
         "response larger than 16 MiB", 0, 0, 1},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the fake's loopback settings, under which plain http is allowed,
        // and so are http redirects when the switch is on.
        ASSERT_TRUE(ov_settings_set_for_test(ov_fake_settings(fake)));
        ASSERT_TRUE(ov_kelvo_http_allow_http_redirects_for_test(c.http_redirects));
        if (c.public_settings) {
            // The built-in settings refuse the redirect switch, so a public row keeps https-only
            // redirects.
            ov_settings_reset();
            EXPECT_FALSE(ov_kelvo_http_allow_http_redirects_for_test(true));
        }
        fake.clear_log();
        ov_test_http_requests_clear();
        std::string body = "stale", error;
        long status = -1;
        OvHttpRequest request;
        // Opening empties the body string, which was preset to "stale".
        ASSERT_TRUE(ov_http_open(request, url(c.path), body, c.options));
        EXPECT_EQ(body, "");
        const bool ok = ov_http_perform(request, status, error);
        // Performing releases the handle on success and failure alike.
        EXPECT_EQ(request.handle, nullptr);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(status, c.status);
        }
        // A failed request leaves the body empty, the oversized ones included.
        EXPECT_EQ(body.size(), c.body_size);
        EXPECT_EQ(fake.requests().size(), c.requests);
        // What the handle was given: the TLS checks are on whatever the row asked for.
        const OvTestHttpOptions set = ov_test_http_last_request();
        EXPECT_EQ(set.at(CURLOPT_SSL_VERIFYPEER), "1");
        EXPECT_EQ(set.at(CURLOPT_SSL_VERIFYHOST), "2");
        // Plain http is allowed only under the loopback settings, and redirects to it only when
        // the test switch is on as well. Redirects stop at 5 whatever is asked.
        EXPECT_EQ(set.at(CURLOPT_PROTOCOLS_STR), c.public_settings ? "https" : "http,https");
        EXPECT_EQ(set.at(CURLOPT_REDIR_PROTOCOLS_STR), c.http_redirects && !c.public_settings ? "http,https" : "https");
        EXPECT_EQ(set.at(CURLOPT_MAXREDIRS), std::to_string(std::min(c.options.max_redirects, 5L)));
    }
}

TEST_F(HttpTest, PolicyTimeOutsAndIdentity)
{
    fake.set_default(ov_fake_prefix("", "/"), ov_fake_text(200, "ok"));
    struct Case {
        int total_s;
        long connect_s;
        std::string total_set;
    };
    // A total time-out below 2 s is set as 2 and larger ones as given. The connect time-out passes
    // unchanged, and every handle has signals off and the user agent set.
    for (const Case& c : {Case{0, 8, "2"}, Case{1, 3, "2"}, Case{45, 8, "45"}}) {
        OvHttpOptions o;
        o.total_timeout_s = c.total_s;
        o.connect_timeout_s = c.connect_s;
        std::string body, error;
        long status = 0;
        OvHttpRequest request;
        ASSERT_TRUE(ov_http_open(request, url("/t"), body, o));
        ASSERT_TRUE(ov_http_perform(request, status, error)) << error;
        const OvTestHttpOptions set = ov_test_http_last_request();
        EXPECT_EQ(set.at(CURLOPT_TIMEOUT), c.total_set);
        EXPECT_EQ(set.at(CURLOPT_CONNECTTIMEOUT), std::to_string(c.connect_s));
        EXPECT_EQ(set.at(CURLOPT_NOSIGNAL), "1");
        EXPECT_EQ(set.at(CURLOPT_USERAGENT), ov_kelvo_http_user_agent);
    }
    for (const OvFakeRequest& r : fake.requests()) EXPECT_EQ(r.header("user-agent"), "Orvanet-Kelvo/0.1");
}

TEST_F(HttpTest, PolicyPinsTheHomeHost)
{
    fake.set_default(ov_fake_prefix("", "/"), ov_fake_text(200, "home"));
    const std::string home = "http://www.home.invalid:" + std::to_string(fake.port()) + "/p";
    std::string body, error;
    long status = 0;
    OvHttpRequest request;
    ASSERT_TRUE(ov_http_open(request, home, body, OvHttpOptions()));
    EXPECT_NE(request.pin, nullptr);
    EXPECT_EQ(ov_test_http_last_request().at(CURLOPT_IPRESOLVE), std::to_string(CURL_IPRESOLVE_V4));
    ASSERT_TRUE(ov_http_perform(request, status, error)) << error;
    // The pin lives on the request while it is open, and perform releases it.
    EXPECT_EQ(request.pin, nullptr);
    EXPECT_EQ(body, "home");
    ASSERT_TRUE(ov_http_open(request, url("/p"), body, OvHttpOptions()));
    // A URL on the fake's plain base gets no pin.
    EXPECT_EQ(request.pin, nullptr);
}

// ---- what each request kind asks of the policy ---------------------------------------------

struct CallerCase {
    const char* name;
    std::function<bool(const std::string& url, std::string& error)> call;
    // Only the options listed here are checked, each against the given value; any other option the
    // handle was given is ignored.
    OvTestHttpOptions asks;
};

TEST_F(HttpTest, EachRequestKindAsksForItsOwnOptions)
{
    fake.set_default(ov_fake_prefix("", "/"), ov_fake_text(200, "ok"));
    const std::string cap = std::to_string(ov_kelvo_http_body_cap);
    OvKelvoHttpKeepAlive record;
    // GETs follow up to 5 redirects, while both POSTs follow none. A requested time-out of 0 or 1
    // is set as 2, and the connect time-out is 8, except for the kept-alive POST, which uses 2 for
    // both and turns on TCP keep-alive. POSTFIELDSIZE is 2, the length of "{}". Every kind carries
    // the 16 MiB body cap.
    const std::vector<CallerCase> cases = {
        {"get, time-out 0",
         [](const std::string& u, std::string& e) { std::string b; return ov_kelvo_http_get(u, b, e, 0, false); },
         {{CURLOPT_FOLLOWLOCATION, "1"}, {CURLOPT_MAXREDIRS, "5"}, {CURLOPT_MAXFILESIZE_LARGE, cap},
          {CURLOPT_TIMEOUT, "2"}, {CURLOPT_CONNECTTIMEOUT, "8"}}},
        {"get, time-out 25",
         [](const std::string& u, std::string& e) { std::string b; return ov_kelvo_http_get(u, b, e, 25, true); },
         {{CURLOPT_FOLLOWLOCATION, "1"}, {CURLOPT_TIMEOUT, "25"}}},
        {"post",
         [](const std::string& u, std::string& e) {
             std::string b;
             return ov_kelvo_http_post_json(u, "{}", b, e, 1, 1);
         },
         {{CURLOPT_FOLLOWLOCATION, "0"}, {CURLOPT_MAXREDIRS, "0"}, {CURLOPT_MAXFILESIZE_LARGE, cap},
          {CURLOPT_TIMEOUT, "2"}, {CURLOPT_CONNECTTIMEOUT, "8"}, {CURLOPT_POSTFIELDSIZE_LARGE, "2"}}},
        {"kept-alive post",
         [&record](const std::string& u, std::string& e) {
             std::string b;
             return ov_kelvo_http_keepalive_post(record, u, "{}", b, e);
         },
         {{CURLOPT_FOLLOWLOCATION, "0"}, {CURLOPT_MAXFILESIZE_LARGE, cap}, {CURLOPT_TIMEOUT, "2"},
          {CURLOPT_CONNECTTIMEOUT, "2"}, {CURLOPT_TCP_KEEPALIVE, "1"}}},
    };
    for (const CallerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ov_settings_set_for_test(ov_fake_settings(fake)));
        fake.clear_log();
        ov_test_http_requests_clear();
        std::string error;
        EXPECT_TRUE(c.call(url("/kind"), error)) << error;
        EXPECT_EQ(fake.requests().size(), 1u);
        OvTestHttpOptions set = ov_test_http_last_request();
        for (const auto& [option, value] : c.asks) EXPECT_EQ(set[option], value) << "option " << option;

        // Outside the loopback settings plain http is refused before anything is sent.
        ov_settings_reset();
        fake.clear_log();
        EXPECT_FALSE(c.call(url("/kind"), error));
        EXPECT_EQ(error, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        EXPECT_TRUE(fake.requests().empty());
        // The handle was still built, with https as its only protocol.
        EXPECT_EQ(ov_test_http_last_request().at(CURLOPT_PROTOCOLS_STR), "https");
    }
}

// The write callback returns the byte count it took, size times nmemb, or 0 to refuse the whole
// chunk, which makes libcurl abort the transfer. The cap applies to the total: cap-1 bytes plus 2
// is refused and leaves the target unchanged, while plus 1 lands exactly on the cap and is taken.
// With the sink's cap set to 8, "abcdef" takes 2 more bytes but not 3. Left unset, the cap acts as
// ov_kelvo_http_body_cap.
TEST(HttpAppendBody, AppendsAndRefusesPastTheCap)
{
    std::string target = "ab";
    OvHttpSink sink{&target};
    char data[] = "cdef";
    EXPECT_EQ(ov_curl_append_body(data, 2, 2, &sink), 4u);
    EXPECT_EQ(target, "abcdef");
    target.assign(ov_kelvo_http_body_cap - 1, 'x');
    EXPECT_EQ(ov_curl_append_body(data, 1, 2, &sink), 0u);
    EXPECT_EQ(target.size(), ov_kelvo_http_body_cap - 1);
    EXPECT_EQ(ov_curl_append_body(data, 1, 1, &sink), 1u);
    sink.cap = 8;
    target = "abcdef";
    EXPECT_EQ(ov_curl_append_body(data, 1, 3, &sink), 0u);
    EXPECT_EQ(ov_curl_append_body(data, 2, 1, &sink), 2u);
    EXPECT_EQ(target, "abcdefcd");
}

// ---- home-host pin -----------------------------------------------------------------------

TEST_F(HttpTest, HomePinEntriesNameTheHostAndItsWwwForm)
{
    OvCurlEasy h(curl_easy_init());
    ASSERT_TRUE(h);
    // A null handle gets no pin.
    EXPECT_EQ(ov_kelvo_http_pin_home(nullptr, "http://home.invalid/x"), nullptr);
    const std::string port = std::to_string(fake.port());
    // The entries are libcurl resolve lines, host:port:address, for the home host and its www
    // form; under the fake settings both lead to 127.0.0.1.
    OvCurlSlist pin = ov_kelvo_http_pin_home(h.get(), "http://home.invalid:" + port + "/x");
    const std::vector<std::string> fake_entries = {"home.invalid:" + port + ":127.0.0.1",
                                                   "www.home.invalid:" + port + ":127.0.0.1"};
    EXPECT_EQ(list_entries(pin.get()), fake_entries);
    // A case-sensitive substring test: the host anywhere in the URL pins, other hosts do not.
    EXPECT_NE(ov_kelvo_http_pin_home(h.get(), url("/lookup/home.invalid")), nullptr);
    EXPECT_EQ(ov_kelvo_http_pin_home(h.get(), url("/x")), nullptr);
    EXPECT_EQ(ov_kelvo_http_pin_home(h.get(), "http://HOME.INVALID/x"), nullptr);

    // Under the loopback override a pin may lead only to loopback.
    OvSettings s = ov_fake_settings(fake);
    s.home_ipv4 = "192.0.2.7";
    ASSERT_TRUE(ov_settings_set_for_test(s));
    EXPECT_EQ(ov_kelvo_http_pin_home(h.get(), "http://home.invalid/x"), nullptr);

    ov_settings_reset();  // built-in: the real home host on port 443
    OvSettings builtin = ov_settings_builtin();
    // Under the built-in settings both entries use port 443 and the built-in home address. Other
    // hosts, such as the explorer base, get no pin.
    pin = ov_kelvo_http_pin_home(h.get(), builtin.home_base + "/qx/submit");
    const std::vector<std::string> public_entries = {builtin.home_host + ":443:" + builtin.home_ipv4,
                                                     "www." + builtin.home_host + ":443:" + builtin.home_ipv4};
    EXPECT_EQ(list_entries(pin.get()), public_entries);
    EXPECT_EQ(ov_kelvo_http_pin_home(h.get(), builtin.woc_base + "/tx/abc"), nullptr);
}

// Every request kind reaches the fake through the pin under both the bare and the www names, and
// the Host header keeps the name that was asked for.
TEST_F(HttpTest, HomePinReachesTheFakeForEveryKindOfRequest)
{
    fake.set_default(ov_fake_prefix("", "/"), ov_fake_json(ov_fake_qx_answer(true, ov_fake_txid(1))));
    const std::string port = std::to_string(fake.port());
    const std::string home = "http://home.invalid:" + port;
    const std::string www = "http://www.home.invalid:" + port;
    std::string body, error;
    ASSERT_TRUE(ov_kelvo_http_get(home + ov_fake_home_bsvalias_id + "x@orvanet.net", body, error, 5, false)) << error;
    ASSERT_TRUE(ov_kelvo_http_get(www + ov_fake_home_paymail_quota + "02ab", body, error, 5, false)) << error;
    ASSERT_TRUE(ov_kelvo_http_post_json(home + ov_fake_home_paymail_claim, "{}", body, error, 5, 1)) << error;
    OvKelvoHttpKeepAlive record;
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, home + ov_fake_home_qx_submit, "{}", body, error)) << error;
    // After a success the kept-alive record keeps its pin.
    EXPECT_NE(record.pin, nullptr);
    std::vector<OvFakeRequest> log = fake.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].header("host"), "home.invalid:" + port);
    EXPECT_EQ(log[1].header("host"), "www.home.invalid:" + port);
    EXPECT_EQ(log[3].path, "/qx/submit");
}

// ---- kept-alive POST ---------------------------------------------------------------------

TEST_F(HttpTest, KeptAlivePostReusesOneConnection)
{
    fake.set_default(ov_fake_route("POST", ov_fake_home_qx_submit), ov_fake_json(ov_fake_qx_answer(true, "t")));
    OvKelvoHttpKeepAlive record;
    std::string body, error;
    for (int i = 0; i < 3; ++i) {
        const std::string json = "{\"n\":" + std::to_string(i) + "}";
        ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, url(ov_fake_home_qx_submit), json, body, error)) << error;
    }
    // fake.connections counts TCP connections; the three kept-alive posts used one.
    EXPECT_EQ(fake.connections(), 1);
    for (const OvFakeRequest& r : fake.requests()) EXPECT_EQ(r.connection, 1);
    // The plain POST makes a fresh connection every time.
    ASSERT_TRUE(ov_kelvo_http_post_json(url(ov_fake_home_qx_submit), "{}", body, error, 5, 1));
    ASSERT_TRUE(ov_kelvo_http_post_json(url(ov_fake_home_qx_submit), "{}", body, error, 5, 1));
    EXPECT_EQ(fake.connections(), 3);
}

// A connect failure empties the record's handle and pin, so the next call builds both afresh and
// can reach a different server.
TEST_F(HttpTest, KeptAlivePostDropsItsHandleAfterAConnectFailure)
{
    fake.set_default(ov_fake_route("POST", ov_fake_home_qx_submit), ov_fake_json(ov_fake_qx_answer(true, "t")));
    const std::string home = "http://home.invalid:" + std::to_string(fake.port()) + ov_fake_home_qx_submit;
    OvKelvoHttpKeepAlive record;
    std::string body, error;
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, home, "{}", body, error)) << error;
    ASSERT_NE(record.handle, nullptr);
    ASSERT_NE(record.pin, nullptr);
    // With the fake stopped, the next post cannot connect.
    fake.stop();
    EXPECT_FALSE(ov_kelvo_http_keepalive_post(record, home, "{}", body, error));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(record.handle, nullptr);
    EXPECT_EQ(record.pin, nullptr);

    OvFakeService second;
    ASSERT_TRUE(second.start());
    second.set_default(ov_fake_route("POST", "/again"), ov_fake_text(200, "fresh"));
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, second.base() + "/again", "{}", body, error)) << error;
    EXPECT_EQ(body, "fresh");
    EXPECT_NE(record.handle, nullptr);
}

// A time-out keeps the same handle, and the next post succeeds with it.
TEST_F(HttpTest, KeptAlivePostKeepsItsHandleAfterATimeOut)
{
    OvFakeAnswer slow = ov_fake_text(200, "late");
    // 3 s exceeds the kept-alive POST's 2 s total time-out. The slow answer is queued once, so the
    // third post gets the default answer again.
    slow.delay_ms = 3000;
    fake.set_default(ov_fake_route("POST", "/submit"), ov_fake_text(200, "in time"));
    OvKelvoHttpKeepAlive record;
    std::string body, error;
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, url("/submit"), "{}", body, error)) << error;
    EXPECT_EQ(body, "in time");
    fake.queue(ov_fake_route("POST", "/submit"), slow);
    CURL* before = record.handle.get();
    EXPECT_FALSE(ov_kelvo_http_keepalive_post(record, url("/submit"), "{}", body, error));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(record.handle.get(), before);
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, url("/submit"), "{}", body, error)) << error;
    EXPECT_EQ(record.handle.get(), before);
}

// The process-wide record is a single object, reached under ov_kelvo_http_keepalive_mutex, and it
// keeps one connection across calls.
TEST_F(HttpTest, ProcessWideKeptAliveRecordServesUnderItsMutex)
{
    fake.set_default(ov_fake_route("POST", ov_fake_home_qx_submit), ov_fake_json(ov_fake_qx_answer(true, "t")));
    std::lock_guard<std::mutex> lock(ov_kelvo_http_keepalive_mutex);
    OvKelvoHttpKeepAlive& record = ov_kelvo_http_keepalive();
    EXPECT_EQ(&record, &ov_kelvo_http_keepalive());
    std::string body, error;
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, url(ov_fake_home_qx_submit), "{}", body, error)) << error;
    ASSERT_TRUE(ov_kelvo_http_keepalive_post(record, url(ov_fake_home_qx_submit), "{}", body, error)) << error;
    EXPECT_EQ(fake.connections(), 1);
    record.handle.reset();  // its connection points at this test's fake
    record.pin.reset();
}

// ---- the loopback guard of the test programs ------------------------------------------------

std::string stray_url;

// The request itself must fail; the guard's report is the failure the caller expects.
void stray_get()
{
    std::string body, error;
    EXPECT_FALSE(ov_kelvo_http_get(stray_url, body, error, 5, false));
}

// Maps a made-up name to a non-loopback address with CURLOPT_RESOLVE, so no URL host check sees
// that address, and puts the guard on a bare handle. The guard must still catch the socket.
void stray_socket()
{
    OvCurlEasy h(curl_easy_init());
    OvCurlSlist resolve(curl_slist_append(nullptr, "stray.invalid:80:192.0.2.1"));
    curl_easy_setopt(h.get(), CURLOPT_URL, "http://stray.invalid/x");
    curl_easy_setopt(h.get(), CURLOPT_RESOLVE, resolve.get());
    ov_test_guard_handle(h.get());
    EXPECT_NE(curl_easy_perform(h.get()), CURLE_OK);
}

// The guard reports the host of a URL, of each redirect hop and of each socket address as a
// non-fatal failure that names it.
TEST_F(HttpTest, GuardFailsTheTestOnAnyNonLoopbackRequest)
{
    stray_url = "http://192.0.2.1/x";
    EXPECT_NONFATAL_FAILURE(stray_get(), "non-loopback host: 192.0.2.1");
    stray_url = "http://api.whatsonchain.com/v1/bsv/main/chain/info";
    EXPECT_NONFATAL_FAILURE(stray_get(), "non-loopback host: api.whatsonchain.com");

    // A redirect hop is checked as well.
    ASSERT_TRUE(ov_kelvo_http_allow_http_redirects_for_test(true));
    OvFakeAnswer away = ov_fake_text(302, "");
    away.headers.emplace_back("Location", "http://192.0.2.1:9/elsewhere");
    fake.set_default(ov_fake_route("GET", "/away"), away);
    stray_url = url("/away");
    EXPECT_NONFATAL_FAILURE(stray_get(), "non-loopback host: 192.0.2.1");

    // And so is every socket, whatever name led to it.
    EXPECT_NONFATAL_FAILURE(stray_socket(), "non-loopback address: 192.0.2.1");
}

} // namespace
