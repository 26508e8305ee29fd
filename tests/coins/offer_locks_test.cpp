// Offer locks: the coins a posted buy offer commits, and the reading of a post's offer inputs.
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/offer_locks.h"
#include "coins_fixture.h"
#include "coins_wallet.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <string>
#include <vector>

namespace {

// The same 64-digit txid in lower and upper case, so the tests can show that locks are matched and
// stored lower-cased whichever case a caller passes.
const std::string kA = "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0";
const std::string kAUpper = "A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0";
const std::string kB = "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1";
// The lock file of the wallet bound in SetUp, given relative to the fixture's root, the form that
// read, write and path all take.
const std::string kFile = "gallery/offer_locks_W1x.json";

class OfferLocks : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        // Binds only after the base setup has run, so every lock call in these tests acts on "W
        // 1.x" and its file at kFile.
        bind("W 1.x");
    }
    // Drops the status that load_offer_locks returns and keeps only the entries; tests that check
    // the status call load_offer_locks themselves.
    static std::vector<std::string> locks()
    {
        std::vector<std::string> list;
        load_offer_locks(list);
        return list;
    }
};

// A buy offer as the marketplace builds it: the buyer's input signed, the seller's lot input
// left unsigned, paying the seller and sending the lot to the buyer.
CoinsTx half_signed_offer()
{
    const CoinsKey buyer = coins_foreign_key("0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d");
    const CoinsKey seller = coins_foreign_key("1111111111111111111111111111111111111111111111111111111111111111");
    const std::vector<TxInput> inputs = {coins_input(kA, 3, 50000, buyer), coins_input(kB, 0, 1, seller)};
    // The lot's 1 sat goes to the buyer, 40000 to the seller and 9000 back to the buyer, so 50001
    // in against 49001 out leaves 1000 for the fee.
    const std::vector<TxOutput> outputs = {coins_pay(buyer.hash, 1), coins_pay(seller.hash, 40000),
                                           coins_pay(buyer.hash, 9000)};
    return coins_signed_tx(inputs, outputs, 1);
}

// The hex with blanks, tabs and line breaks between its digits and its letters in upper case.
std::string as_written_by_hand(const std::string& hex)
{
    std::string out;
    // A CRLF goes before every 64th digit, otherwise a tab before every 32nd and a blank before
    // every other 16th: digits 16, 32, 48 and 64 are preceded by a blank, a tab, a blank and a
    // CRLF.
    for (size_t i = 0; i < hex.size(); ++i) {
        if (i % 64 == 0 && i) out += "\r\n";
        else if (i % 16 == 0 && i) out += i % 32 ? " " : "\t";
        // The cast to unsigned char keeps toupper defined for every byte value.
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
    }
    return out;
}

std::vector<std::string> outpoints_of(const std::string& post)
{
    // Seeded with "stale" so each test also proves the reader replaces the list rather than
    // appending to it.
    std::vector<std::string> list = {"stale"};
    ov_kelvo_offer_outpoints(post, list);
    return list;
}

std::string post_with_offer(const std::string& offer)
{
    return nlohmann::json{{"type", "tv_buy"}, {"offer", offer}}.dump();
}

} // namespace

TEST_F(OfferLocks, AddLowerCasesAndSkipsWhatIsLocked)
{
    // The upper-case and lower-case kA_1 collapse into one lock and the empty text is dropped,
    // leaving two locks in the order first added.
    EXPECT_EQ(ov_kelvo_add_offer_locks({kAUpper + "_1", "", kA + "_1", kB + "_2"}), "");
    EXPECT_EQ(locks(), (std::vector<std::string>{kA + "_1", kB + "_2"}));
    const std::string lf = "{\n  \"utxos\": [\n    \"" + kA + "_1\",\n    \"" + kB + "_2\"\n  ]\n}";
    const std::string crlf = "{\r\n  \"utxos\": [\r\n    \"" + kA + "_1\",\r\n    \"" + kB + "_2\"\r\n  ]\r\n}";
    // The file is written as indented JSON with the platform's line ending.
    EXPECT_EQ(read(kFile), kCoinsWindows ? crlf : lf);
    // Adding what is there changes nothing but still writes the file.
    write(kFile, "{\"utxos\":[\"" + kA + "_1\"]}");
    // The compact file shows that a write happened: after adding a lock already present, the bytes
    // come back in the indented form.
    EXPECT_EQ(ov_kelvo_add_offer_locks({kAUpper + "_1"}), "");
    EXPECT_EQ(read(kFile), kCoinsWindows ? "{\r\n  \"utxos\": [\r\n    \"" + kA + "_1\"\r\n  ]\r\n}"
                                         : "{\n  \"utxos\": [\n    \"" + kA + "_1\"\n  ]\n}");
    // Both line endings read back.
    for (const std::string& bytes : {lf, crlf}) {
        write(kFile, bytes);
        EXPECT_EQ(locks(), (std::vector<std::string>{kA + "_1", kB + "_2"}));
    }
}

TEST_F(OfferLocks, RemoveRewritesOnlyWhenALockWent)
{
    // The hand-written file holds kA_1 twice; a removal that matches nothing must leave these
    // exact bytes.
    const std::string hand = "{\"utxos\":[\"" + kA + "_1\",\"" + kB + "_2\",\"" + kA + "_1\"]}";
    write(kFile, hand);
    EXPECT_EQ(ov_kelvo_remove_offer_locks({kB + "_3", "nothing"}), "");
    EXPECT_EQ(read(kFile), hand);
    // One upper-case removal drops both copies of kA_1.
    EXPECT_EQ(ov_kelvo_remove_offer_locks({kAUpper + "_1"}), "");
    EXPECT_EQ(locks(), std::vector<std::string>{kB + "_2"});
}

TEST_F(OfferLocks, OnlyNonEmptyTextsAreLocksAndAFileWithOthersIsNotEdited)
{
    // A number, an empty text and an upper-case text: load reports the file unreadable yet still
    // hands back the one non-empty text, lower-cased.
    const std::string odd = "{\"utxos\":[5,\"\",\"ABC_1\"]}";
    write(kFile, odd);
    std::vector<std::string> list;
    EXPECT_EQ(load_offer_locks(list), OvLedgerRead::unreadable);
    EXPECT_EQ(list, std::vector<std::string>{"abc_1"});
    const std::string error = "error: the offer locks " + path(kFile) +
                              " do not read as offer locks; they were left unchanged.";
    // Non-text entries, text after the JSON, a utxos that is no array, and a bare array: in each
    // case add and remove return the error and every byte stays, prune included.
    for (const std::string& bytes : {odd, std::string("{\"utxos\":[\"abc_1\"]} x"), std::string("{\"utxos\":\"a\"}"),
                                     std::string("[\"abc_1\"]")}) {
        SCOPED_TRACE(bytes);
        write(kFile, bytes);
        EXPECT_EQ(ov_kelvo_add_offer_locks({kA + "_1"}), error);
        EXPECT_EQ(ov_kelvo_remove_offer_locks({"abc_1"}), error);
        std::vector<std::string> kept;
        prune_spent_offer_locks(kept);
        EXPECT_EQ(read(kFile), bytes);
    }
    // An object with no utxos is a valid, empty lock list.
    write(kFile, "{}");
    EXPECT_EQ(load_offer_locks(list), OvLedgerRead::ok);
    EXPECT_TRUE(list.empty());
}

TEST_F(OfferLocks, AFailedReplaceIsReportedAndKeepsTheOldFile)
{
    ASSERT_EQ(ov_kelvo_add_offer_locks({kA + "_1"}), "");
    const std::string before = read(kFile);
    // From here every replace fails; the add's error names the file, and afterwards the old bytes
    // must stand with no .tmp file left beside them.
    ov_kelvo_set_replace_for_test(coins_failing_replace);
    EXPECT_EQ(ov_kelvo_add_offer_locks({kB + "_1"}), "error: could not write the offer locks: could not replace " +
                                                          path(kFile));
    EXPECT_EQ(ov_kelvo_remove_offer_locks({kA + "_1"}).rfind("error: could not write the offer locks", 0), 0u);
    EXPECT_EQ(read(kFile), before);
    EXPECT_FALSE(exists(kFile + ".tmp"));
}

TEST_F(OfferLocks, LocksOnSpentCoinsAreDroppedFromTheFile)
{
    // Held across the direct edits of the spent set; the mutex is recursive, so prune can take it
    // again.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    write(kFile, "{\"utxos\":[\"" + kA + "_1\",\"" + kB + "_2\",\"abc_1\"]}");
    // Only kB_2 is spent, so prune keeps the other two in file order and writes that same list
    // back.
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(kB, 2));
    std::vector<std::string> kept;
    prune_spent_offer_locks(kept);
    EXPECT_EQ(kept, (std::vector<std::string>{kA + "_1", "abc_1"}));
    EXPECT_EQ(locks(), kept);
    // The spent set holds each outpoint under both byte orders; either finds the lock.
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(ov_kelvo_txid_reversed(kA), 1));
    prune_spent_offer_locks(kept);
    // The reversed-order key removes kA_1; "abc_1" stays because no outpoint in the set matches
    // it.
    EXPECT_EQ(kept, std::vector<std::string>{"abc_1"});
}

TEST(OfferOutpoints, ReadsTheInputsOfARealSignedOfferWrittenWithBlanksAndLineBreaks)
{
    const CoinsTx offer = half_signed_offer();
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    // Parses the builder's own bytes first, so a failure below lies in reading the post, not in
    // the offer.
    ASSERT_TRUE(ov_kelvo_parse_tx(ov_kelvo_hex_decode(offer.hex), inputs, outputs));  // the writer's bytes parse
    // Outpoints come back in input order, as txid_vout.
    const std::vector<std::string> expected = {kA + "_3", kB + "_0"};
    EXPECT_EQ(outpoints_of(post_with_offer(offer.hex)), expected);
    EXPECT_EQ(outpoints_of(post_with_offer(as_written_by_hand(offer.hex))), expected);
    // Wrapped as the offer-cancel step wraps it.
    EXPECT_EQ(outpoints_of("{\"offer\":\"" + offer.hex + "\"}\r\n"), expected);
}

// Fewer than 80 digits, an odd count, 80 digits that are no transaction, or a post that is not an
// object with a text offer each yield nothing.
TEST(OfferOutpoints, FewerThanEightyDigitsOrAnOddCountGiveNone)
{
    const std::string hex = half_signed_offer().hex;
    const struct {
        const char* what;
        std::string post;
    } cases[] = {
        {"78 digits", post_with_offer(hex.substr(0, 78))},
        {"81 digits", post_with_offer(hex.substr(0, 81))},
        {"the offer and one digit more", post_with_offer(hex + "0")},
        {"80 digits that are no transaction", post_with_offer(std::string(80, 'f'))},
        {"no offer", "{\"type\":\"tv_buy\"}"},
        {"an offer that is no text", "{\"offer\":5}"},
        {"not JSON", hex},
        {"not an object", "[\"" + hex + "\"]"},
    };
    // Each case must also clear the "stale" seed.
    for (const auto& c : cases) EXPECT_TRUE(outpoints_of(c.post).empty()) << c.what;
}
