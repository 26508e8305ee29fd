// The marketplace reserve ledger: its edits and their texts, the bytes it writes, and what it
// does with a file it cannot read or cannot replace.
#include "coins/reserve_ledger.h"
#include "coins_fixture.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// 64-character txids in lower case, with upper-case twins that check case never splits one
// outpoint.
const std::string kTx = "ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01";
const std::string kTxUpper = "AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01AB01";
const std::string kTx2 = "cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02cd02";
const std::string kListing = "ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03ee03";
const std::string kListingUpper = "EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03EE03";
// Ledger file of wallet w12, relative to the fixture's data folder; path() gives the full path.
const std::string kFile = "tovani/reserves_w12.json";

class ReserveLedger : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        // Binds w12, whose ledger is kFile.
        bind("w12");
    }
    // Loads the ledger and fails the test if the load returns false.
    static std::vector<TovaniReserve> ledger()
    {
        std::vector<TovaniReserve> reserves;
        EXPECT_TRUE(ov_kelvo_load_tovani_reserves(reserves));
        return reserves;
    }
};

std::string reserve_json(const std::string& utxo, const std::string& listing, const std::string& extra = "")
{
    // A hand-written reserve with origin "o" and exp 1; extra lets a caller append fields.
    return "{\"utxo\":\"" + utxo + "\",\"origin\":\"o\",\"listing\":\"" + listing + "\",\"exp\":1" + extra + "}";
}

} // namespace

// The seven texts of the edits, in the order a listing's life meets them.
TEST_F(ReserveLedger, EditsAnswerTheirTexts)
{
    struct Step {
        const char* what;
        std::string (*edit)();
        std::string expected;
    };
    // Statics, because only captureless lambdas convert to the function pointer in Step, and such
    // lambdas can name statics but not locals.
    static const std::string tx = kTx, tx2 = kTx2, listing = kListing;
    // Each step runs on the ledger left by the steps before: tx_0 is added, listed, rebound to
    // tx2_1, then released, so the last rebind finds nothing. tx + "_" alone gives "bad UTXO",
    // while a 63-character listing or a 65-character target gives "bad rebind".
    const std::vector<Step> steps = {
        {"add", [] { return ov_kelvo_tovani_reserve_add(tx + "_0", "origin-1", 1700000000); }, ""},
        {"add again", [] { return ov_kelvo_tovani_reserve_add(tx + "_0", "origin-2", 5); },
         "error: that UTXO is already listed."},
        {"add 65 characters", [] { return ov_kelvo_tovani_reserve_add(tx + "_", "o", 5); }, "error: bad UTXO."},
        {"set listing of an unknown coin", [] { return ov_kelvo_tovani_reserve_set_listing(tx2 + "_0", listing); },
         "error: no reserve for that UTXO."},
        {"set listing", [] { return ov_kelvo_tovani_reserve_set_listing(tx + "_0", listing); }, ""},
        {"rebind with 63 characters",
         [] { return ov_kelvo_tovani_reserve_rebind(listing.substr(1), tx2 + "_1"); }, "error: bad rebind."},
        {"rebind to 65 characters", [] { return ov_kelvo_tovani_reserve_rebind(listing, tx2 + "_"); },
         "error: bad rebind."},
        {"rebind an unknown listing", [] { return ov_kelvo_tovani_reserve_rebind(tx2, tx2 + "_1"); },
         "error: no reserve for that listing."},
        {"rebind", [] { return ov_kelvo_tovani_reserve_rebind(listing, tx2 + "_1"); }, ""},
        {"release by listing", [] { return ov_kelvo_tovani_reserve_release(listing); }, ""},
        {"rebind on an empty ledger", [] { return ov_kelvo_tovani_reserve_rebind(listing, tx2 + "_1"); },
         "error: no reserve for that listing."},
    };
    for (const Step& s : steps) EXPECT_EQ(s.edit(), s.expected) << s.what;

    ASSERT_EQ(ov_kelvo_tovani_reserve_add(tx + "_0", "o", 1), "");
    // With the file replace failing, an add answers "write" while set_listing, rebind and release
    // answer "update".
    ov_kelvo_set_replace_for_test(coins_failing_replace);
    EXPECT_EQ(ov_kelvo_tovani_reserve_add(tx2 + "_0", "o", 1), "error: could not write Tovani reserve.");
    EXPECT_EQ(ov_kelvo_tovani_reserve_set_listing(tx + "_0", listing), "error: could not update Tovani reserve.");
    ov_kelvo_set_replace_for_test(nullptr);
    // The working replace comes back so that set_listing succeeds and gives the rebind and release
    // below a listing to fail on.
    ASSERT_EQ(ov_kelvo_tovani_reserve_set_listing(tx + "_0", listing), "");
    ov_kelvo_set_replace_for_test(coins_failing_replace);
    EXPECT_EQ(ov_kelvo_tovani_reserve_rebind(listing, tx2 + "_1"), "error: could not update Tovani reserve.");
    EXPECT_EQ(ov_kelvo_tovani_reserve_release(listing), "error: could not update Tovani reserve.");
}

TEST_F(ReserveLedger, WritesIndentedSortedBytesWithThePlatformsLineBreaks)
{
    // Goes in upper case with ':' and is stored lower case with '_', so set_listing finds it in
    // the other form.
    ASSERT_EQ(ov_kelvo_tovani_reserve_add(kTxUpper + ":0", "6a6a_0", 1700000000), "");
    ASSERT_EQ(ov_kelvo_tovani_reserve_set_listing(kTx + "_0", kListingUpper), "");
    // Sorted keys, two-space indent and no final line break; kCoinsWindows picks CRLF.
    const std::string lf = "{\n"
                           "  \"reserves\": [\n"
                           "    {\n"
                           "      \"exp\": 1700000000,\n"
                           "      \"listing\": \"" + kListing + "\",\n"
                           "      \"origin\": \"6a6a_0\",\n"
                           "      \"utxo\": \"" + kTx + "_0\"\n"
                           "    }\n"
                           "  ]\n"
                           "}";
    const std::string crlf = "{\r\n"
                             "  \"reserves\": [\r\n"
                             "    {\r\n"
                             "      \"exp\": 1700000000,\r\n"
                             "      \"listing\": \"" + kListing + "\",\r\n"
                             "      \"origin\": \"6a6a_0\",\r\n"
                             "      \"utxo\": \"" + kTx + "_0\"\r\n"
                             "    }\r\n"
                             "  ]\r\n"
                             "}";
    EXPECT_EQ(read(kFile), kCoinsWindows ? crlf : lf);
    // No temporary file is left after the replace.
    EXPECT_FALSE(exists(kFile + ".tmp"));
    // Either line ending reads back, as sibling programs may write either.
    for (const std::string& bytes : {lf, crlf}) {
        write(kFile, bytes);
        const std::vector<TovaniReserve> reserves = ledger();
        ASSERT_EQ(reserves.size(), 1u);
        EXPECT_EQ(reserves[0].utxo, kTx + "_0");
        EXPECT_EQ(reserves[0].listing, kListing);
        EXPECT_EQ(reserves[0].exp, 1700000000);
        // An add after reading either form succeeds, so both forms can be edited as well as read.
        EXPECT_EQ(ov_kelvo_tovani_reserve_add(kTx2 + "_5", "o", 1), "");
        EXPECT_EQ(ledger().size(), 2u);
    }
}

TEST_F(ReserveLedger, OneOutpointInEitherFormIsOneReserve)
{
    ASSERT_EQ(ov_kelvo_tovani_reserve_add(kTxUpper + ":0", "o", 1), "");
    ASSERT_EQ(ledger().size(), 1u);
    // The stored form is lower case with '_'.
    EXPECT_EQ(ledger()[0].utxo, kTx + "_0");
    EXPECT_EQ(ov_kelvo_tovani_reserve_add(kTx + "_0", "o", 1), "error: that UTXO is already listed.");
    EXPECT_EQ(ov_kelvo_tovani_reserve_add(kTxUpper + ":0", "o", 1), "error: that UTXO is already listed.");
    EXPECT_TRUE(ov_kelvo_is_tovani_reserved(kTxUpper, 0));
    EXPECT_TRUE(ov_kelvo_is_tovani_reserved(kTx, 0));
    // The reserved check matches the txid in any case and only the exact vout.
    EXPECT_FALSE(ov_kelvo_is_tovani_reserved(kTx, 1));
}

TEST_F(ReserveLedger, SetListingMarksEveryReserveOfTheCoinInAHandEditedFile)
{
    // Three hand-written reserves; the first and third are the same outpoint in the two forms.
    write(kFile, "{\"reserves\":[" + reserve_json(kTx + "_0", "") + "," + reserve_json(kTx2 + "_0", "") + "," +
                     reserve_json(kTxUpper + ":0", "") + "]}");
    // Both copies of the coin receive the listing in lower case, while the other coin keeps none.
    ASSERT_EQ(ov_kelvo_tovani_reserve_set_listing(kTx + "_0", kListingUpper), "");
    const std::vector<TovaniReserve> reserves = ledger();
    ASSERT_EQ(reserves.size(), 3u);
    EXPECT_EQ(reserves[0].listing, kListing);
    EXPECT_EQ(reserves[1].listing, "");
    EXPECT_EQ(reserves[2].listing, kListing);
}

TEST_F(ReserveLedger, ReleaseTakesAnOutpointOrAListingInAnyCaseAndRewritesOnlyOnAMatch)
{
    // Written compact by hand: a rewrite would show as indented bytes.
    const std::string hand = "{\"reserves\":[" + reserve_json(kTx + "_0", kListing) + "," +
                             reserve_json(kTx2 + "_4", "") + "]}";
    write(kFile, hand);
    // An outpoint with no reserve and an empty key both answer "" and leave the bytes as written.
    EXPECT_EQ(ov_kelvo_tovani_reserve_release(kTx2 + "_9"), "");
    EXPECT_EQ(ov_kelvo_tovani_reserve_release(""), "");  // would otherwise match every unlisted reserve
    EXPECT_EQ(read(kFile), hand);

    // Release by an upper-case listing removes the first reserve and rewrites the file.
    EXPECT_EQ(ov_kelvo_tovani_reserve_release(kListingUpper), "");
    ASSERT_EQ(ledger().size(), 1u);
    EXPECT_EQ(ledger()[0].utxo, kTx2 + "_4");
    // Release by outpoint in ':' form removes the last one, and the file stays with an empty list.
    EXPECT_EQ(ov_kelvo_tovani_reserve_release(kTx2 + ":4"), "");
    EXPECT_TRUE(ledger().empty());
    EXPECT_TRUE(exists(kFile));
}

TEST_F(ReserveLedger, AReserveBlocksItsCoinWhateverItsExpiry)
{
    // An exp 100000 behind the fake clock still blocks the coin.
    ASSERT_EQ(ov_kelvo_tovani_reserve_add(kTx + "_2", "o", FakeUnixClock::now - 100000), "");
    EXPECT_TRUE(ov_kelvo_is_tovani_reserved(kTx, 2));
}

TEST_F(ReserveLedger, NumbersBeyondInt64ClampToItsLimits)
{
    // Out-of-range numbers clamp: 2^64 and 2^63 go to max, and -2^63 is min exactly. Fractions
    // truncate toward zero, as -2.5 to -2.
    const struct {
        const char* exp;
        int64_t read;
    } cases[] = {
        {"1e300", std::numeric_limits<int64_t>::max()},
        {"-1e300", std::numeric_limits<int64_t>::min()},
        {"18446744073709551616", std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"1700000000.9", 1700000000},
        {"-2.5", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exp);
        // Only utxo and exp are written; the reserve reads without its other fields.
        write(kFile, "{\"reserves\":[{\"utxo\":\"" + kTx + "_0\",\"exp\":" + c.exp + "}]}");
        ASSERT_EQ(ledger().size(), 1u);
        EXPECT_EQ(ledger()[0].exp, c.read);
    }
}

// A ledger this program cannot read whole is never rewritten: what it holds would be lost.
TEST_F(ReserveLedger, AFileThatDoesNotReadIsNeverEdited)
{
    const std::string good = reserve_json(kTx + "_0", kListing);
    // A file that fails as a whole shows no reserves. A file whose array holds a bad element keeps
    // the readable ones, yet every edit still refuses it.
    const struct {
        const char* what;
        std::string bytes;
        size_t readable;  // reserves the readers still see
    } cases[] = {
        {"stray byte after the JSON", "{\"reserves\":[" + good + "]}x", 0},
        {"not JSON", "{\"reserves\":[", 0},
        {"not an object", "[" + good + "]", 0},
        {"reserves not an array", "{\"reserves\":{}}", 0},
        {"a number among the reserves", "{\"reserves\":[" + good + ",7]}", 1},
        {"an origin that is a number",
         "{\"reserves\":[{\"utxo\":\"" + kTx2 + "_1\",\"origin\":5}," + good + "]}", 2},
        {"an exp that is a text", "{\"reserves\":[" + good + ",{\"utxo\":\"" + kTx2 + "_1\",\"exp\":\"1\"}]}", 2},
    };
    // The refusal names the ledger's full path.
    const std::string error = "error: the Tovani reserve ledger " + path(kFile) +
                              " does not read as a ledger; it was left unchanged.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(kFile, c.bytes);
        EXPECT_EQ(ledger().size(), c.readable);
        EXPECT_EQ(ov_kelvo_tovani_reserve_add(kTx2 + "_7", "o", 1), error);
        EXPECT_EQ(ov_kelvo_tovani_reserve_set_listing(kTx + "_0", kTx2), error);
        EXPECT_EQ(ov_kelvo_tovani_reserve_release(kListing), error);
        EXPECT_EQ(ov_kelvo_tovani_reserve_rebind(kListing, kTx2 + "_7"), error);
        // None of the four edits changed the bytes.
        EXPECT_EQ(read(kFile), c.bytes);
    }
    // The readable reserves of a damaged file still block their coins.
    EXPECT_TRUE(ov_kelvo_is_tovani_reserved(kTx, 0));
    EXPECT_TRUE(ov_kelvo_is_tovani_reserved(kTx2, 1));
}

TEST_F(ReserveLedger, AFailedReplaceLeavesTheOldFileByteForByte)
{
    ASSERT_EQ(ov_kelvo_tovani_reserve_add(kTx + "_0", "o", 1), "");
    const std::string before = read(kFile);
    ov_kelvo_set_replace_for_test(coins_failing_replace);
    EXPECT_EQ(ov_kelvo_tovani_reserve_add(kTx2 + "_0", "o", 1), "error: could not write Tovani reserve.");
    // Saving an empty list also fails under the failing replace. The earlier file stays as it was,
    // and no .tmp is left.
    EXPECT_FALSE(ov_kelvo_save_tovani_reserves({}));
    EXPECT_EQ(read(kFile), before);
    EXPECT_FALSE(exists(kFile + ".tmp"));
}

TEST_F(ReserveLedger, NoBoundWalletUsesTheNoneFile)
{
    // With no wallet bound, reserves go to reserves_none.json. Rebinding w12 reads its own file,
    // which lacks the coin.
    bind("");
    ASSERT_EQ(ov_kelvo_tovani_reserve_add(kTx + "_0", "o", 1), "");
    EXPECT_TRUE(exists("tovani/reserves_none.json"));
    bind("w12");
    EXPECT_FALSE(ov_kelvo_is_tovani_reserved(kTx, 0));
}
