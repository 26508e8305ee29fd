/*
 * Tests the paymail label registry kept as JSON in orvanet_paymail.json: label normal form, role
 * quotas, the address check, the label of an identity key, claims, and storing host role, ordinals
 * address and avatar. The fixture writes the file compact, while the registry writes with an
 * indent of 2 and CR LF. So any write by the registry changes the bytes, and equal bytes prove a
 * call left the file alone. The held identity key and avatar are set in the shared Kelvo state
 * under its lock. A file that does not parse is never written over; one that parses but holds no
 * usable names reads as empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/settings.h"
#include "store_fixture.h"
#include "wallet/label_registry.h"

using nlohmann::json;

namespace {

// Shaped as compressed hex keys: a prefix byte and 64 hex digits.
const std::string K1 = "02" + std::string(64, 'a');
const std::string K2 = "03" + std::string(64, 'b');
const std::string kAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
const std::string kOrdAddress = "1PkVnPquBXXgWruVg9Dmfif6h8jRbbSif9";

// Goes through unsigned char so bytes above 127 reach std::toupper as non-negative values.
std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class LabelRegistryTest : public StoreTest {
protected:
    std::string file() const { return path("orvanet_paymail.json"); }
    // Written compact: any write by the registry (indent 2) changes the bytes.
    void put(const json& doc) const { zt_write(file(), doc.dump()); }
    json doc() const { return json::parse(zt_read(file())); }
    // Sets the identity key and ordinals avatar that the registry reads from the shared Kelvo
    // state, under the state's own lock.
    static void hold_identity(const std::string& key, const std::string& avatar = "")
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_identity_pub = key;
        ov_kelvo_ord_avatar = avatar;
    }
    // A registry whose "names" holds n labels of the key, "k0".."k(n-1)".
    void put_labels(const std::string& key, int n, const json& extra = json::object()) const
    {
        json names = json::object();
        for (int i = 0; i < n; ++i) names["k" + std::to_string(i)] = {{"pubkey", key}};
        json d = {{"names", names}};
        d.update(extra);
        put(d);
    }
};

} // namespace

// A label loses its leading spaces, @ and $, is cut at the next '@', and is lowercased. Every byte
// that is not a letter, digit, '.', '-' or '_' is dropped, so "an+n" becomes "ann" and "@@@"
// becomes "".
TEST(LabelRegistryText, NormalFormQuotaAndAddressTest)
{
    struct Label {
        std::string in, out;
    };
    const std::vector<Label> labels = {
        {" @Ann.Lee_9@example.com \r\n", "ann.lee_9"},
        {"$$ bob", "bob"},
        {"an+n", "ann"},
        {"a\xC3\xA9z", "az"},
        {"@@@", ""},
        {"x y-z", "xy-z"},
        {"ann@", "ann"},
    };
    for (const Label& l : labels) EXPECT_EQ(ov_paymail_normalize_label(l.in), l.out) << l.in;

    // Roles match without case but not with spaces. architect has no limit (-1) and dev has 20;
    // every other role, unknown and empty ones included, gets 10.
    const std::vector<std::pair<std::string, int>> quotas = {
        {"architect", -1}, {"ARCHITECT", -1}, {"dev", 20}, {"Dev", 20}, {"agent", 10},
        {"operator", 10},  {"", 10},          {"default", 10}, {" dev", 10}};
    for (const auto& [role, quota] : quotas) EXPECT_EQ(ov_paymail_quota_for_role(role), quota) << role;

    // Only 26 to 35 characters pass, so 25 and 36 fail. In these rows a text with '_' or a leading
    // '3' fails too.
    const std::vector<std::pair<std::string, bool>> addresses = {
        {std::string(25, '1'), false}, {std::string(26, '1'), true}, {std::string(35, '1'), true},
        {std::string(36, '1'), false}, {"1" + std::string(30, 'a') + "_0", false}, {"3" + std::string(30, 'a'), false},
        {kAddress, true}};
    for (const auto& [text, expected] : addresses) EXPECT_EQ(ov_is_address_text(text), expected) << text;
}

// Among labels whose pubkey equals the key without case, "self" is taken if it is one of them;
// otherwise the smallest name. Entries that are not objects are skipped. An empty or unknown key
// gives "".
TEST_F(LabelRegistryTest, LabelOfAnIdentity)
{
    put({{"self", "zed"},
         {"names",
          {{"zed", {{"pubkey", K2}}}, {"mia", {{"pubkey", upper(K1)}}}, {"ann", {{"pubkey", K1}}},
           {"odd", "not an object"}}}});
    EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "ann");  // self is another key's; smallest of K1's
    EXPECT_EQ(ov_paymail_label_for_pubkey(upper(K2)), "zed");
    EXPECT_EQ(ov_paymail_label_for_pubkey(""), "");
    EXPECT_EQ(ov_paymail_label_for_pubkey("02ff"), "");

    // "self" is normalised too, so "@Mia" counts as "mia".
    put({{"self", "@Mia"}, {"names", {{"mia", {{"pubkey", K1}}}, {"ann", {{"pubkey", K1}}}}}});
    EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "mia");  // self wins over the smaller label
}

// "Ann" normalises to "ann", which K2 holds. The refusal names the label at the family domain and
// leaves the file byte for byte.
TEST_F(LabelRegistryTest, TakenLabelIsRefusedAndTheFileLeftAlone)
{
    put({{"names", {{"ann", {{"pubkey", upper(K2)}}}}}});
    const std::string before = zt_read(file());
    EXPECT_EQ(ov_paymail_claim_label("Ann", K1, kAddress), "ann@" + ov_settings().paymail_domain + " is already taken");
    EXPECT_EQ(zt_read(file()), before);
}

// Claiming its own label sets "self" and adds the address. Every other member of the entry and of
// the document stays.
TEST_F(LabelRegistryTest, ClaimOfOwnLabelKeepsItsKeys)
{
    put({{"names",
          {{"ann",
            {{"pubkey", K1}, {"ordAddress", kOrdAddress}, {"ord", "ref_1"}, {"avatar", "av_ann"}, {"kelvo", 7}}}}},
         {"other_key", true}});
    EXPECT_EQ(ov_paymail_claim_label("@ANN", K1, kAddress), "");
    const json d = doc();
    EXPECT_EQ(d["self"], "ann");
    EXPECT_EQ(d["other_key"], true);
    const json expected = {{"pubkey", K1}, {"address", kAddress}, {"ordAddress", kOrdAddress},
                           {"ord", "ref_1"}, {"avatar", "av_ann"}, {"kelvo", 7}};
    EXPECT_EQ(d["names"]["ann"], expected);
    // Written with an indent of 2 and CR LF line breaks.
    EXPECT_NE(zt_read(file()).find("{\r\n  \"names\""), std::string::npos);
}

// The new label copies "ord" from another label of the same key, matched without case. Its avatar
// comes from the "avatars" table rather than that label's own. The key is stored as given (upper
// case here), and an empty address adds no member.
TEST_F(LabelRegistryTest, NewLabelCarriesOrdAndAvatarOfTheIdentity)
{
    put({{"avatars", {{K1, "av_table"}}},
         {"names",
          {{"b", {{"pubkey", K1}, {"ord", "ref_b"}, {"avatar", "av_b"}}}, {"a", {{"pubkey", K2}, {"ord", "x"}}}}}});
    EXPECT_EQ(ov_paymail_claim_label("new", upper(K1), ""), "");
    const json entry = doc()["names"]["new"];
    EXPECT_EQ(entry, json({{"pubkey", upper(K1)}, {"ord", "ref_b"}, {"avatar", "av_table"}}));
}

// Labels the key already holds are counted against the host_role stored in the file, and a
// non-string role counts as none. So dev allows a 20th label but not a 21st, and no role allows 10
// in all.
TEST_F(LabelRegistryTest, QuotaDependsOnTheHostRole)
{
    struct Case {
        json role;  // null: no role
        int held;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"dev", 19, true},   {"dev", 20, false},      {"DEV", 20, false},   {nullptr, 9, true},
        {nullptr, 10, false}, {"agent", 10, false},   {"architect", 40, true}, {5, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.dump() + " " + std::to_string(c.held));
        put_labels(K1, c.held, c.role.is_null() ? json::object() : json({{"host_role", c.role}}));
        const std::string result = ov_paymail_claim_label("fresh", K1, kAddress);
        if (c.allowed) {
            EXPECT_EQ(result, "");
        } else {
            // The message quotes the quota of the role as read: the default for a missing or
            // non-string role.
            const int quota = ov_paymail_quota_for_role(c.role.is_string() ? c.role.get<std::string>() : "");
            EXPECT_EQ(result, "paymail quota reached (" + std::to_string(quota) + " free labels per identity)");
        }
        EXPECT_EQ(doc()["names"].contains("fresh"), c.allowed);
    }
}

// A label with no pubkey goes to the claimer even at its 10-label limit. It keeps its old address
// when the claim gives none, and it is then the key's label.
TEST_F(LabelRegistryTest, LabelWithoutOwnerGoesToAnyKeyWithoutQuota)
{
    put_labels(K1, 10);
    json d = doc();
    d["names"]["free"] = {{"address", "1Old"}};
    put(d);
    EXPECT_EQ(ov_paymail_claim_label("free", K1, ""), "");
    EXPECT_EQ(doc()["names"]["free"], json({{"pubkey", K1}, {"address", "1Old"}}));
    EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "free");
}

// A label that normalises to "" and a claim with no key are both refused before the file is
// touched, so the file is never created.
TEST_F(LabelRegistryTest, BadClaimsNameTheirFault)
{
    EXPECT_EQ(ov_paymail_claim_label("@+!", K1, ""), "need a paymail name (letters, numbers, _ - .)");
    EXPECT_EQ(ov_paymail_claim_label("ann", "", ""), "no Kelvo identity pubkey");
    EXPECT_FALSE(zt_exists(file()));
}

TEST_F(LabelRegistryTest, FileIsWrittenOnlyWhenItChanges)
{
    // Both missing: the first claim makes the file with "names" and "self" alone.
    EXPECT_EQ(ov_paymail_claim_label("ann", K1, kAddress), "");
    EXPECT_EQ(doc(), json({{"names", {{"ann", {{"pubkey", K1}, {"address", kAddress}}}}}, {"self", "ann"}}));
    put(doc());  // compact again: a further write would show
    const std::string compact = zt_read(file());
    // Repeating the claim, setting "default" when no role is stored, and giving "txid_0", which
    // fails the address check, each change nothing. So the compact bytes stay and no temp file is
    // left.
    EXPECT_EQ(ov_paymail_claim_label("ann", K1, kAddress), "");
    ov_paymail_set_host_role("default");
    ov_paymail_set_ord_address("txid_0");
    EXPECT_EQ(zt_read(file()), compact);
    EXPECT_FALSE(zt_exists(file() + ".tmp"));
}

// Roles are stored lowercased, while "default", unknown roles and "" remove host_role. Setting
// "Dev" over a stored "dev" changes nothing, so nothing is written.
TEST_F(LabelRegistryTest, HostRoleIsOneOfFourOrNone)
{
    struct Case {
        std::string role;
        json stored;  // null: no "host_role"
    };
    const std::vector<Case> cases = {
        {"DEV", "dev"},  {"Architect", "architect"}, {"default", nullptr}, {"DEFAULT", nullptr},
        {"king", nullptr}, {"", nullptr},           {"operator", "operator"}, {"agent", "agent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        put({{"host_role", "dev"}, {"names", json::object()}});
        ov_paymail_set_host_role(c.role);
        const json d = doc();
        if (c.stored.is_null()) EXPECT_FALSE(d.contains("host_role"));
        else EXPECT_EQ(d["host_role"], c.stored);
    }
    put({{"host_role", "dev"}});
    const std::string before = zt_read(file());
    ov_paymail_set_host_role("Dev");
    EXPECT_EQ(zt_read(file()), before);
}

// ordAddress is written onto every label whose pubkey equals the held identity key without case.
// An "ord" that is itself address text is removed; other "ord" values stay. Text that fails the
// address check writes nothing.
TEST_F(LabelRegistryTest, OrdinalsAddressGoesOnEveryLabelOfTheIdentity)
{
    hold_identity(upper(K1));
    const json names = {{"a", {{"pubkey", K1}, {"ord", kAddress}}},
                        {"b", {{"pubkey", upper(K1)}, {"ord", "txid_1"}}},
                        {"c", {{"pubkey", K2}, {"ord", kAddress}}}};
    put({{"names", names}});
    const std::string before = zt_read(file());
    ov_paymail_set_ord_address("1" + std::string(24, 'a'));  // 25 bytes: not an address
    ov_paymail_set_ord_address(std::string(64, 'a') + "_0");
    EXPECT_EQ(zt_read(file()), before);

    ov_paymail_set_ord_address(kOrdAddress);
    const json d = doc();
    EXPECT_EQ(d["names"]["a"], json({{"pubkey", K1}, {"ordAddress", kOrdAddress}}));
    EXPECT_EQ(d["names"]["b"], json({{"pubkey", upper(K1)}, {"ord", "txid_1"}, {"ordAddress", kOrdAddress}}));
    EXPECT_EQ(d["names"]["c"], names["c"]);

    // With no identity key held, nothing is written.
    hold_identity("");
    put({{"names", names}});
    ov_paymail_set_ord_address(kOrdAddress);
    EXPECT_EQ(doc(), json({{"names", names}}));
}

// The avatar goes into "avatars" under the identity key and onto each of its labels, while other
// keys' labels keep theirs. An empty held avatar removes both. With no identity key the call is
// refused.
TEST_F(LabelRegistryTest, AvatarOfTheIdentity)
{
    hold_identity("");
    EXPECT_EQ(ov_paymail_set_avatar(), "no identity pubkey");
    hold_identity(K1, "av_9");
    put({{"names", {{"a", {{"pubkey", K1}}}, {"c", {{"pubkey", K2}, {"avatar", "x"}}}}}});
    EXPECT_EQ(ov_paymail_set_avatar(), "");
    json d = doc();
    EXPECT_EQ(d["avatars"][K1], "av_9");
    EXPECT_EQ(d["names"]["a"]["avatar"], "av_9");
    EXPECT_EQ(d["names"]["c"]["avatar"], "x");
    hold_identity(K1, "");
    EXPECT_EQ(ov_paymail_set_avatar(), "");
    d = doc();
    EXPECT_FALSE(d["avatars"].contains(K1));
    EXPECT_FALSE(d["names"]["a"].contains("avatar"));
}

// With no registry in the data folder, the one in userinfo under the current folder is read and
// copied into the data folder, and the old file stays where it was.
TEST_F(LabelRegistryTest, LegacyFileBesideTheProgramIsCopiedOnce)
{
    OvCwdRestore cwd;
    OvScratchDir program;
    ASSERT_TRUE(ov_platform_create_dirs(program.join("userinfo")));
    ASSERT_TRUE(ov_test_write_file(program.join("userinfo/orvanet_paymail.json"),
                                   json({{"names", {{"old", {{"pubkey", K1}}}}}}).dump()));
    std::filesystem::current_path(program.path);
    EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "old");
    EXPECT_EQ(doc(), json({{"names", {{"old", {{"pubkey", K1}}}}}}));
    EXPECT_TRUE(zt_exists(program.join("userinfo/orvanet_paymail.json")));

    // From now on the data folder's file alone counts.
    put({{"names", json::object()}});
    EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "");
}

TEST_F(LabelRegistryTest, UnusableFileReadsAsEmptyAndIsReplaced)
{
    // These parse: they hold no labels of anybody's, so a claim may replace them.
    for (const std::string text : {"[1, 2]", "{\"names\": 5, \"self\": 7}", "\"x\""}) {
        SCOPED_TRACE(text);
        zt_write(file(), text);
        EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "");
        // Each text parses but gives no names object, so no label is found and the claim rewrites
        // the file with its own entry.
        EXPECT_EQ(ov_paymail_claim_label("ann", K1, ""), "");
        EXPECT_EQ(doc()["names"]["ann"]["pubkey"], K1);
    }
}

// Kelvo writes the shared file in place: caught halfway, it does not parse, and the labels of
// other identities still to come must not be lost to a claim that reads it as empty.
TEST_F(LabelRegistryTest, TornFileIsNeverWrittenOver)
{
    const json whole = {{"names", {{"zed", {{"pubkey", K2}}}, {"ann", {{"pubkey", K1}}}}}, {"self", "zed"}};
    const std::string text = whole.dump();
    // Empty, cut and non-JSON texts all fail to parse.
    const std::vector<std::string> torn = {
        "",                                 // truncated, nothing written yet
        text.substr(0, text.size() / 2),    // half written
        text.substr(0, text.size() - 1),    // all but the closing brace
        "not json",
    };
    hold_identity(K1, "av_1");
    for (const std::string& bytes : torn) {
        SCOPED_TRACE("file: " + bytes);
        zt_write(file(), bytes);
        // Every call that writes fails, either with this message or silently, and the lookup finds
        // nothing. The bytes stay exactly as left, with no temp file.
        EXPECT_EQ(ov_paymail_claim_label("ann", K1, kAddress), "could not write paymail registry");
        EXPECT_EQ(ov_paymail_claim_label("new", K1, kAddress), "could not write paymail registry");
        EXPECT_EQ(ov_paymail_set_avatar(), "could not write paymail registry");
        ov_paymail_set_host_role("dev");
        ov_paymail_set_ord_address(kOrdAddress);
        EXPECT_EQ(ov_paymail_label_for_pubkey(K1), "");
        EXPECT_EQ(zt_read(file()), bytes);
        EXPECT_FALSE(zt_exists(file() + ".tmp"));
    }
    // Once the writer has finished, the claim goes through and the other identity's label stays.
    put(whole);
    EXPECT_EQ(ov_paymail_claim_label("new", K1, kAddress), "");
    const json d = doc();
    EXPECT_EQ(d["names"]["zed"], whole["names"]["zed"]);
    EXPECT_EQ(d["names"]["new"]["pubkey"], K1);
    EXPECT_EQ(d["self"], "new");
}
