// The inbox ingest: new origins appended, owned ones filled only where empty, one wallet save
// per change, the synthetic token body with the amount as written, and files or elements of
// the wrong shape adding nothing without ending the ingest.
#include "inventory/inbox.h"

#include "inventory/content_cache.h"
#include "inventory/test_seams.h"
#include "inventory_fixture.h"

namespace {

std::atomic<int> g_saves{0};
// Stands in for the wallet save, counting calls and reporting success.
bool count_save()
{
    ++g_saves;
    return true;
}

class InboxTest : public InvDataTest {
protected:
    // Each case starts with no saves counted, the counting save installed and the main address set
    // under the state lock.
    void SetUp() override
    {
        InvDataTest::SetUp();
        g_saves = 0;
        ov_kelvo_inbox_set_save_for_test(count_save);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_main_address = main.address;
    }
    void TearDown() override
    {
        ov_kelvo_inbox_set_save_for_test(nullptr);
        InvDataTest::TearDown();
    }
    // Writes the inbox file named for the key's hash.
    void write_inbox(const InvKey& key, const std::string& text)
    {
        ASSERT_TRUE(ov_test_write_file(ov_kelvo_inbox_path(key.hash), text));
    }
    void ingest()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_ingest_inbox();
    }
    // The cached body as text, empty on a miss since t and c start empty; the type goes to *type
    // when asked.
    std::string cached_body(const std::string& origin, std::string* type = nullptr)
    {
        std::string t;
        OvBytes c;
        ov_kelvo_cache_get_content(origin, t, c);
        if (type) *type = t;
        return std::string(c.begin(), c.end());
    }

    InvKey main = inv_key(1);
    const std::string a = std::string(64, 'a') + "_0", b = std::string(64, 'b') + "_1", c = std::string(64, 'c') + "_2";
};

TEST_F(InboxTest, AppendsNewOriginsWithSyntheticTokenBodies)
{
    // The third element has an empty origin and is skipped; c has no amount.
    write_inbox(main, R"([{"origin":")" + a + R"(","type":"","name":"Gold","icon":"ic_0","amt":"0012","address":"",
      "id":"tok_0"},{"origin":")" + b + R"(","type":"text/x","name":"","icon":"","amt":"1.5","address":"1other"},
      {"origin":"","amt":"5"},
      {"origin":")" + c + R"(","type":"image/png","name":"","icon":"","amt":"","address":""}])");
    ingest();
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 3u);
    const LocalOrd& first = ov_kelvo_owned_ords[0];
    EXPECT_EQ(first.origin, a);
    EXPECT_EQ(first.txid, std::string(64, 'a'));
    // The entry's amount loses its leading zeros, while the synthetic body keeps "0012" as
    // written.
    EXPECT_EQ(first.amt, "12");
    // An empty inbox address is filled with the main address.
    EXPECT_EQ(first.address, main.address);
    EXPECT_EQ(first.token_id, "tok_0");
    EXPECT_TRUE(first.dec.empty() && !first.hidden && !first.created);
    // "1.5" is kept in the body below but not in the entry.
    EXPECT_EQ(ov_kelvo_owned_ords[1].amt, "");
    EXPECT_EQ(ov_kelvo_owned_ords[1].address, "1other");
    std::string type;
    // Body keys come out sorted, with op "transfer" and p "bsv-20", and empty name, icon and id
    // are left out, as b's body shows. An empty type becomes application/bsv-20 while a given type
    // is kept.
    EXPECT_EQ(cached_body(a, &type),
              R"({"amt":"0012","icon":"ic_0","id":"tok_0","name":"Gold","op":"transfer","p":"bsv-20"})");
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(cached_body(b, &type), R"({"amt":"1.5","op":"transfer","p":"bsv-20"})");
    EXPECT_EQ(type, "text/x");
    EXPECT_EQ(cached_body(c), "");  // no amount: no synthetic body
    EXPECT_EQ(ov_kelvo_cache_get_name(a), "Gold");
    // One save for the whole ingest, and none on a rerun that changes nothing.
    EXPECT_EQ(g_saves.load(), 1);
    ingest();
    EXPECT_EQ(g_saves.load(), 1) << "a second ingest finds nothing to fill";
    EXPECT_EQ(ov_kelvo_owned_ords.size(), 3u);
}

TEST_F(InboxTest, FillsOnlyEmptyFieldsOfOwnedEntriesHiddenToo)
{
    LocalOrd owned;
    owned.origin = a;
    owned.name = "Mine";
    owned.hidden = true;
    owned.address = "1keep";
    ov_kelvo_owned_ords = {owned};
    ov_kelvo_cache_put_content(a, "image/png", inv_bytes("real body"));
    // Both elements name the owned a. The first fills icon, amt and type, the second fills
    // token_id, and its ic_9 finds icon already filled.
    write_inbox(main, R"([{"origin":")" + a + R"(","type":"image/png","name":"Theirs","icon":"ic_0","amt":"7",
      "address":"1new"},
      {"origin":")" + a + R"(","type":"","name":"","icon":"ic_9","amt":"","address":"","id":"t_1"}])");
    ingest();
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 1u);
    const LocalOrd& e = ov_kelvo_owned_ords[0];
    // Name, address and hidden were already set, so the inbox does not change them.
    EXPECT_EQ(e.name, "Mine");
    EXPECT_EQ(e.icon, "ic_0");
    EXPECT_EQ(e.amt, "7");
    EXPECT_EQ(e.type, "image/png");
    EXPECT_EQ(e.token_id, "t_1");
    EXPECT_EQ(e.address, "1keep");
    EXPECT_TRUE(e.hidden);
    EXPECT_EQ(cached_body(a), "real body") << "cached content is never replaced by a synthetic one";
    EXPECT_EQ(g_saves.load(), 1);
}

TEST_F(InboxTest, MalformedFilesAndElementsAddNothingAndEndNothing)
{
    InvKey second = inv_key(2), third = inv_key(3);
    LocalOrd visible;
    visible.origin = std::string(64, 'd') + "_0";
    visible.address = second.address;
    LocalOrd other = visible;
    other.origin = std::string(64, 'e') + "_0";
    other.address = third.address;
    ov_kelvo_owned_ords = {visible, other};
    // The main inbox is an object rather than an array, and the second file's JSON is cut off, so
    // both add nothing.
    write_inbox(main, R"({"origin":")" + a + R"("})");
    write_inbox(second, R"([{"origin":")" + a + R"(","amt":"5"},{"origin":")" + b);
    // A numeric origin, a numeric name, an object address and a bare string each skip only their
    // own element; c with amount 3 is still appended.
    write_inbox(third, R"([{"origin":5},{"origin":")" + a + R"(","name":7},{"origin":")" + b +
                           R"(","address":{}},"str",{"origin":")" + c + R"(","amt":"3"}])");
    ingest();
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 3u);
    EXPECT_EQ(ov_kelvo_owned_ords[2].origin, c);
    // c is appended with the third key's address.
    EXPECT_EQ(ov_kelvo_owned_ords[2].address, third.address);
    EXPECT_EQ(cached_body(a), "");
    EXPECT_EQ(cached_body(b), "");
    // Only the third file changed anything, and it cost one save.
    EXPECT_EQ(g_saves.load(), 1);
}

}  // namespace
