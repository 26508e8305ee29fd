/*
 * Pins how item records held as JSON are read. The item's own data is searched first, and the data
 * under its origin is used when the own data says nothing; from these come the origin outpoint,
 * content type, art class and name, identity name and certificate. Certificate kinds map to fixed
 * labels, and titles add a shortened subject handle unless the subject is the held identity key.
 * HeldIdentity takes the wallet-state lock and swaps that key for one test, restoring it on exit.
 * Each table runs under SCOPED_TRACE, so a failure names its item.
 */
#include "chain/ord_record.h"

#include "base/held.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Searches art_tags.json for the case whose opens_to equals word and returns its hex tag. If no
// case matches it returns empty, which ArtClass guards with ASSERT_FALSE.
std::string sealed(const std::string& word)
{
    std::ifstream in(ov_test_data_path("art_tags.json"));
    json doc = json::parse(in);
    for (const auto& c : doc.at("cases"))
        if (c.at("opens_to") == word) return c.at("hex");
    return {};
}

json j(const char* text)
{
    // Throws on malformed text, so a typo in a case fails loudly.
    return json::parse(text);
}

// Holds the wallet-state lock and sets the held identity key for one test.
struct HeldIdentity {
    // Member order matters: hold locks before old copies the key, and the destructor body restores
    // the key before hold is destroyed, so both the swap and the restore happen under the lock.
    // The recursive mutex lets code on this thread take the same lock again without deadlocking.
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
    std::string old = ov_kelvo_identity_pub;
    explicit HeldIdentity(const std::string& pub) { ov_kelvo_identity_pub = pub; }
    ~HeldIdentity() { ov_kelvo_identity_pub = old; }
};

} // namespace

TEST(OrdRecord, Origin)
{
    struct Case {
        const char* item;
        std::string origin;
    };
    // origin may be a plain string or an object whose outpoint is a string; any other value, and
    // any non-object item, gives an empty string.
    std::vector<Case> cases = {
        {R"({"origin":"abc_1"})", "abc_1"},
        {R"({"origin":{"outpoint":"x_0"}})", "x_0"},
        {R"({"origin":{}})", ""},
        {R"({"origin":null})", ""},
        {R"({"origin":5})", ""},
        {R"({"origin":{"outpoint":7}})", ""},  // wrong type reads as absent
        {R"({})", ""},
        {R"([1,2])", ""},
        {R"("abc_1")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(ov_kelvo_ord_origin(j(c.item)), c.origin);
    }
}

TEST(OrdRecord, HasData)
{
    struct Case {
        const char* item;
        bool has;
    };
    // A listed key counts when its value is an object, even an empty one; a string or null value
    // does not. Both own and origin data are searched, so the origin can supply what the own data
    // lacks.
    std::vector<Case> cases = {
        {R"({"data":{"insc":"text"},"origin":{"data":{"map":{}}}})", true},
        {R"({"data":{"insc":"text"},"origin":{"data":{"map":"x"}}})", false},
        {R"({"data":{"bsv20":{}}})", true},
        {R"({"data":{"bsv21":{"amt":"1"}}})", true},
        {R"({"data":null,"origin":{"data":{"insc":{}}}})", true},
        {R"({"data":{},"origin":{"data":null}})", false},
        {R"({"data":{"insc":null}})", false},
        {R"({"origin":"abc_0","data":{}})", false},
        {R"({"data":[{"insc":{}}]})", false},
        {R"(null)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(ov_kelvo_ord_has_data(j(c.item)), c.has);
    }
}

TEST(OrdRecord, ContentType)
{
    struct Case {
        const char* item;
        std::string type;
    };
    // The own insc.file.type is used when it is a string; otherwise the origin's is tried. A file
    // that is not an object yields empty.
    std::vector<Case> cases = {
        {R"({"data":{"insc":{"file":{"type":"image/png"}}}})", "image/png"},
        {R"({"data":{"map":{}},"origin":{"data":{"insc":{"file":{"type":"text/plain"}}}}})", "text/plain"},
        {R"({"data":{"insc":{"file":{"type":5}}},"origin":{"data":{"insc":{"file":{"type":"a/b"}}}}})", "a/b"},
        {R"({"data":{"insc":{"file":"image/png"}}})", ""},
        {R"({"data":{"insc":{"file":{}}}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(ov_kelvo_ord_content_type(j(c.item)), c.type);
    }
}

TEST(OrdRecord, ArtClass)
{
    std::string cert = sealed("Certificate");
    std::string art = sealed("Artwork");
    ASSERT_FALSE(cert.empty());
    // Builds an item with data.map set and, when type is non-empty, an inscription file type.
    auto item = [](const std::string& map, const std::string& type) {
        json data = {{"map", json::parse(map)}};
        if (!type.empty()) data["insc"] = {{"file", {{"type", type}}}};
        return json{{"data", data}};
    };
    struct Case {
        std::string name;
        json item;
        std::string cls;
    };
    // A tag that opens decides the class, even over an image type. A text tag that does not open
    // still classes the item: 70 characters as Artwork, 78 as Certificate. Without a usable tag,
    // an image/ type gives Artwork and application/json gives Certificate, matched
    // case-sensitively. The app must be exactly the string ArtOwnership.
    std::vector<Case> cases = {
        {"sealed Certificate wins over an image type",
         item(R"({"app":"ArtOwnership","tag":")" + cert + R"("})", "image/png"), "Certificate"},
        {"sealed Artwork", item(R"({"app":"ArtOwnership","tag":")" + art + R"("})", "application/json"), "Artwork"},
        {"70 characters that do not open",
         item(R"({"app":"ArtOwnership","tag":")" + std::string(70, 'z') + R"("})", ""), "Artwork"},
        {"78 characters that do not open",
         item(R"({"app":"ArtOwnership","tag":")" + std::string(78, '0') + R"("})", ""), "Certificate"},
        {"no tag, image type", item(R"({"app":"ArtOwnership"})", "image/png"), "Artwork"},
        {"no tag, Image with a capital", item(R"({"app":"ArtOwnership"})", "Image/png"), ""},
        {"no tag, JSON type", item(R"({"app":"ArtOwnership"})", "application/json"), "Certificate"},
        {"tag of the wrong type", item(R"({"app":"ArtOwnership","tag":12})", "image/png"), "Artwork"},
        {"another app", item(R"({"app":"Gallery","tag":")" + art + R"("})", "image/png"), ""},
        {"app not text", item(R"({"app":["ArtOwnership"]})", "image/png"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name;
        EXPECT_EQ(ov_kelvo_ord_art_class(c.item, name), c.cls);
    }
    // The origin's data decides when the own data says nothing.
    json with_origin = {{"data", {{"insc", {{"file", {{"type", "text/plain"}}}}}}},
                        {"origin", {{"data", {{"map", {{"app", "ArtOwnership"}, {"name", "Old"}}},
                                               {"insc", {{"file", {{"type", "image/gif"}}}}}}}}}};
    // The own data has no map, so the origin's map and type decide, and the origin's name is
    // copied out.
    std::string name;
    EXPECT_EQ(ov_kelvo_ord_art_class(with_origin, name), "Artwork");
    EXPECT_EQ(name, "Old");
}

TEST(OrdRecord, ArtNames)
{
    // The own name is left out when own_name is JSON null; the origin's map always carries
    // origin_name.
    auto item = [](json own_name, json origin_name) {
        json own = {{"app", "ArtOwnership"}};
        if (!own_name.is_null()) own["name"] = own_name;
        json origin = {{"app", "ArtOwnership"}, {"name", origin_name}};
        return json{{"data", {{"map", own}}}, {"origin", {{"data", {{"map", origin}}}}}};
    };
    struct Case {
        std::string name;
        json item;
        std::string given, result;
    };
    // Two-byte UTF-8 character. 47 x's plus it make 49 bytes, and a cut at 48 would split it, so
    // the name stops at 47.
    std::string e_acute = "\xc3\xa9";
    std::vector<Case> cases = {
        {"trimmed", item("   Moon\n", "Sun"), "", "Moon"},
        {"tabs and spaces at the end", item("\tMoon \t\n ", "Sun"), "", "Moon"},
        {"60 bytes cut to 48", item(std::string(60, 'x'), "Sun"), "", std::string(48, 'x')},
        {"cut on a character boundary", item(std::string(47, 'x') + e_acute, "Sun"), "", std::string(47, 'x')},
        {"given name kept", item("Moon", "Sun"), "Mine", "Mine"},
        {"own name wins over the origin's", item("Moon", "Sun"), "", "Moon"},
        {"blank own name: origin's", item("  \n", "Sun"), "", "Sun"},
        {"own name not text: origin's", item(5, "Sun"), "", "Sun"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-empty name passed in is kept; only an empty one is filled.
        std::string name = c.given;
        ov_kelvo_ord_art_class(c.item, name);
        EXPECT_EQ(name, c.result);
    }
}

TEST(OrdRecord, IdName)
{
    std::string name;
    // An app match alone returns true, even with no name to give.
    EXPECT_TRUE(ov_kelvo_ord_id_name(j(R"({"data":{"map":{"app":"ZelmarId"}}})"), name));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(ov_kelvo_ord_id_name(j(R"({"data":{},"origin":{"data":{"map":{"app":"ZelmarId","name":" Ann "}}}})"),
                                     name));
    EXPECT_EQ(name, "Ann");
    name.clear();
    // app must match exactly, case included; a false result leaves name as it was.
    EXPECT_FALSE(ov_kelvo_ord_id_name(j(R"({"data":{"map":{"app":"zelmarid","name":"x"}}})"), name));
    EXPECT_FALSE(ov_kelvo_ord_id_name(j(R"({"data":{"map":{"app":1}}})"), name));
    EXPECT_EQ(name, "");
}

TEST(OrdRecord, IdCert)
{
    json cert;
    // The certificate sits under data.insc.json and must carry protocol OV-Identity and type
    // id_issue; on success it is copied out.
    EXPECT_TRUE(ov_kelvo_ord_id_cert(
        j(R"({"data":{"insc":{"json":{"protocol":"OV-Identity","type":"id_issue","kind":"id_age"}}}})"), cert));
    EXPECT_EQ(cert.at("kind"), "id_age");
    json untouched = "keep";
    EXPECT_TRUE(ov_kelvo_ord_id_cert(
        j(R"({"data":{},"origin":{"data":{"insc":{"json":{"protocol":"OV-Identity","type":"id_issue"}}}}})"),
        untouched));
    json out = "keep";
    // For each refusal (another type, json held as a string, non-text protocol), out keeps its
    // prior value.
    EXPECT_FALSE(ov_kelvo_ord_id_cert(j(R"({"data":{"insc":{"json":{"protocol":"OV-Identity","type":"id_revoke"}}}})"),
                                      out));
    EXPECT_FALSE(ov_kelvo_ord_id_cert(j(R"({"data":{"insc":{"json":"{}"}}})"), out));
    EXPECT_FALSE(ov_kelvo_ord_id_cert(j(R"({"data":{"insc":{"json":{"protocol":5,"type":"id_issue"}}}})"), out));
    EXPECT_EQ(out, "keep");
}

TEST(OrdRecord, CertKindLabels)
{
    std::vector<std::pair<std::string, std::string>> cases = {
        {"id_age", "ID-age"},           {"id_addr", "ID-addr"},
        {"id_photo", "ID-gov-photo"},   {"id_bank", "ID-bank"},
        {"id_paypal", "ID-paypal"},     {"id_code_sign", "code-signing-ID"},
        {"id_web_sign", "website-signing-ID"}, {"ID_BANK", ""},
        {"id_bank ", ""},               {"", ""},
    };
    // Labels match exactly: upper case, a trailing space or empty text gives empty.
    for (const auto& c : cases) EXPECT_EQ(ov_kelvo_cert_kind_label(c.first), c.second) << c.first;
}

TEST(OrdRecord, CertTitles)
{
    // Held identity key. A certificate whose subject is this key, compared without regard to case,
    // gets no handle in its title.
    const std::string own = "02" + std::string(64, 'a');
    HeldIdentity held(own);
    struct Case {
        std::string name;
        json cert;
        std::string title;
    };
    std::string upper_own = "02" + std::string(64, 'A');
    // Handles are trimmed, cut at '@' and cut to 32 characters. When nothing is left, or the
    // subject or handle is not text, the title is the bare label. An unknown or non-text kind
    // gives an empty title.
    std::vector<Case> cases = {
        {"other subject with handle", {{"kind", "id_bank"}, {"subject", "03ff"}, {"subject_handle", "  alice@ex.com "}},
         "ID-bank (alice)"},
        {"own subject in capitals",
         {{"kind", "id_bank"}, {"subject", upper_own}, {"subject_handle", "alice"}},
         "ID-bank"},
        {"no subject", {{"kind", "id_age"}, {"subject_handle", "bob"}}, "ID-age"},
        {"40-character handle", {{"kind", "id_age"}, {"subject", "03ff"}, {"subject_handle", std::string(40, 'h')}},
         "ID-age (" + std::string(32, 'h') + ")"},
        {"handle of only a domain", {{"kind", "id_age"}, {"subject", "03ff"}, {"subject_handle", "@ex.com"}}, "ID-age"},
        {"handle not text", {{"kind", "id_age"}, {"subject", "03ff"}, {"subject_handle", 5}}, "ID-age"},
        {"subject not text", {{"kind", "id_age"}, {"subject", 5}, {"subject_handle", "bob"}}, "ID-age"},
        {"unknown kind", {{"kind", "id_other"}, {"subject", "03ff"}}, ""},
        {"kind not text", {{"kind", 1}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov_kelvo_cert_title(c.cert), c.title);
    }
}

TEST(OrdRecord, CertTitleFromContent)
{
    HeldIdentity held("02" + std::string(64, 'a'));
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::string good = R"({"protocol":"OV-Identity","type":"id_issue","kind":"id_photo",)"
                       R"("subject":"03bb","subject_handle":"carol"})";
    EXPECT_EQ(ov_kelvo_cert_title_from_content(bytes(good)), "ID-gov-photo (carol)");
    std::string padded = good;
    // Inserts spaces and an extra field before the closing brace: good.size() + (200000 -
    // good.size() - 10) + 6 = 199996 bytes, inside the 200000-byte limit.
    padded.insert(padded.size() - 1, std::string(200000 - good.size() - 10, ' ') + ",\"x\":1");
    EXPECT_LE(padded.size(), 200000u);
    EXPECT_EQ(ov_kelvo_cert_title_from_content(bytes(padded)), "ID-gov-photo (carol)");
    std::string too_long = good;
    // Exactly one byte over the limit.
    too_long.insert(too_long.size() - 1, std::string(200001 - good.size(), ' '));
    ASSERT_EQ(too_long.size(), 200001u);
    // Refused content: a leading space or three-byte prefix before the brace, oversize text, empty
    // or incomplete JSON, trailing junk, a non-issue type, and a raw 0xff byte inside a string.
    std::vector<std::string> refused = {
        " " + good,
        "\xef\xbb\xbf" + good,
        too_long,
        "",
        "{",
        good + "x",
        R"({"protocol":"OV-Identity","type":"id_revoke","kind":"id_photo"})",
        "{\"protocol\":\"OV-Identity\",\"type\":\"id_issue\",\"kind\":\"id_age\",\"n\":\"\xff\"}",
    };
    for (const std::string& content : refused) EXPECT_EQ(ov_kelvo_cert_title_from_content(bytes(content)), "");
}
