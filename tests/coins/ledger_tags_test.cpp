// The tags that name each wallet's ledger files and the ledger form of an outpoint: sibling
// programs compute the same names, so each byte rule is pinned here.
#include "chain/outpoint.h"
#include "coins/button_uses.h"
#include "coins/gallery_reserves.h"
#include "coins/offer_locks.h"
#include "coins/pexmar_holds.h"
#include "coins/reserve_ledger.h"
#include "coins_fixture.h"

#include <string>
#include <vector>

namespace {

const std::string k70 = "w" + std::string(68, '7') + "z";  // 70 bytes, every one kept
const std::string k64 = k70.substr(0, 64);

struct TagCase {
    std::string wallet_id;  // "" for no bound wallet
    std::string reserve;    // tovani, gallery and pexmar files
    std::string dropping;   // button uses and offer locks
};

const std::vector<TagCase> kTags = {
    {"w12", "w12", "w12"},
    {"w12/x", "w12_x", "w12x"},
    {"W 1.x", "W_1_x", "W1x"},
    {"a-b_c", "a-b_c", "a-b_c"},
    {k70, k64, k64},
    {"/.", "__", "none"},
    {"", "none", "none"},
};

} // namespace

using LedgerTags = CoinsTest;

TEST_F(LedgerTags, EachFileIsNamedByItsTagOfTheBoundWallet)
{
    for (const TagCase& c : kTags) {
        SCOPED_TRACE(c.wallet_id);
        bind(c.wallet_id);
        EXPECT_EQ(ov_kelvo_tovani_reserves_path(), path("tovani/reserves_" + c.reserve + ".json"));
        EXPECT_EQ(ov_kelvo_gallery_reserves_path(), path("gallery/reserves_" + c.reserve + ".json"));
        EXPECT_EQ(ov_kelvo_pexmar_holds_path(), path("pexmar/reserves_" + c.reserve + ".json"));
        EXPECT_EQ(ov_kelvo_button_uses_path(), path("zbutton/nokelvo_" + c.dropping + ".json"));
        EXPECT_EQ(offer_locks_path(), path("gallery/offer_locks_" + c.dropping + ".json"));
        EXPECT_EQ(ov_kelvo_button_file_tag(), c.dropping);
        EXPECT_EQ(ov_kelvo_offer_lock_tag(), c.dropping);
    }
    // Asking for a path makes its folder, so a first write never fails for want of one.
    for (const char* folder : {"tovani", "gallery", "pexmar", "zbutton"})
        EXPECT_TRUE(exists(folder)) << folder;
}

TEST(LedgerTagRules, ReserveTagKeepsLettersDigitsAndDashAndNothingElse)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "wallet"},           // an empty id (not "no wallet": that is the text "none")
        {"none", "none"},
        {"A-z_09", "A-z_09"},     // "_" is replaced by "_"
        {"caf\xC3\xA9", "caf__"}, // each byte of a multi-byte character on its own
        {std::string(65, 'a'), std::string(64, 'a')},
    };
    for (const auto& [id, tag] : cases) EXPECT_EQ(ov_kelvo_reserve_file_tag(id), tag) << id;
    EXPECT_EQ(ov_kelvo_dropping_tag("caf\xC3\xA9"), "caf");
    EXPECT_EQ(ov_kelvo_dropping_tag(""), "none");
}

TEST(LedgerTagRules, UtxoKeyLowerCasesAndTurnsColonsIntoUnderscores)
{
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    const std::string lower = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {upper + ":0", lower + "_0"},
        {upper + "_12", lower + "_12"},
        {lower + "_3", lower + "_3"},
        {"a:b:C", "a_b_c"},    // nothing is validated
        {"\xC3\x89:", "\xC3\x89_"},  // only A-Z change case
        {"", ""},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(ov_kelvo_utxo_key(text), key) << text;
    EXPECT_EQ(ov_kelvo_outpoint_text(upper, 7), lower + "_7");
}
