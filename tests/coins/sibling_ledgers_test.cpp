// The sibling programs' claims on coins: gallery reserves, trading holds and button uses. This
// program reads them as their writers leave them and rewrites only the holds, on a move.
#include "coins/button_uses.h"
#include "coins/gallery_reserves.h"
#include "coins/pexmar_holds.h"
#include "coins_fixture.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// kHeld and kHeldUpper are the same id in two cases. kNew is the destination of moves and the id
// used for extra entries.
const std::string kPic = "1111111111111111111111111111111111111111111111111111111111111111";
const std::string kCert = "2222222222222222222222222222222222222222222222222222222222222222";
const std::string kHeld = "aaaa0000aaaa0000aaaa0000aaaa0000aaaa0000aaaa0000aaaa0000aaaa0000";
const std::string kHeldUpper = "AAAA0000AAAA0000AAAA0000AAAA0000AAAA0000AAAA0000AAAA0000AAAA0000";
const std::string kNew = "bbbb1111bbbb1111bbbb1111bbbb1111bbbb1111bbbb1111bbbb1111bbbb1111";
// The gallery and holds files carry the tag "w12_x" and the button file carries "w12x".
const std::string kGalleryFile = "gallery/reserves_w12_x.json";
const std::string kHoldsFile = "pexmar/reserves_w12_x.json";
const std::string kButtonFile = "zbutton/nokelvo_w12x.json";

// A wallet id with "/" so the two tag rules differ: "w12_x" and "w12x".
class SiblingLedgers : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        bind("w12/x");
    }
};

// A reserve that blocks output 0 of kPic and output 1 of kCert until exp.
std::string gallery_reserve(int64_t exp)
{
    return "{\"pic_utxo\":\"" + kPic + "_0\",\"cert_utxo\":\"" + kCert + "_1\",\"exp\":" + std::to_string(exp) + "}";
}

// One trading hold on utxo. listing, trade and cover are fixed so that a move can be seen to keep
// them.
std::string hold(const std::string& utxo, int sats = 1000)
{
    return "{\"utxo\":\"" + utxo + "\",\"listing\":\"L\",\"trade\":\"T\",\"sats\":" + std::to_string(sats) +
           ",\"cover\":5}";
}

// Joins the entries with commas into a holds object and appends after verbatim, so tests can put
// text after the JSON.
std::string holds_file(const std::vector<std::string>& holds, const std::string& after = "")
{
    std::string list;
    for (const std::string& h : holds) list += (list.empty() ? "" : ",") + h;
    return "{\"holds\":[" + list + "]}" + after;
}

} // namespace

// The cases show that a reserve blocks through its exp second and lapses the second after. An exp
// of 0 or below never lapses.
TEST_F(SiblingLedgers, GalleryReserveExpiresAfterItsSecond)
{
    const int64_t now = FakeUnixClock::now;
    const struct {
        int64_t exp;
        bool blocks;
    } cases[] = {{0, true}, {-5, true}, {now - 1, false}, {now, true}, {now + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exp);
        write(kGalleryFile, coins_crlf("{\n\"reserves\": [\n" + gallery_reserve(c.exp) + "\n]\n}"));
        // Both outputs named by the reserve are blocked, each only at its own output index.
        EXPECT_EQ(ov_kelvo_is_gallery_reserved(kPic, 0), c.blocks);
        EXPECT_EQ(ov_kelvo_is_gallery_reserved(kCert, 1), c.blocks);
        EXPECT_FALSE(ov_kelvo_is_gallery_reserved(kPic, 1));
    }
    // An exp too large for int64 never expires; the other numbers clamp to their types too.
    write(kGalleryFile, "{\"reserves\":[{\"pic_utxo\":\"" + kPic + "_0\",\"exp\":1e300,\"price_sats\":-1e300,"
                        "\"spot\":5000000000}]}");
    std::vector<GalleryReserve> reserves;
    ov_kelvo_load_gallery_reserves(reserves);
    ASSERT_EQ(reserves.size(), 1u);
    EXPECT_EQ(reserves[0].exp, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(reserves[0].price_sats, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(reserves[0].spot, std::numeric_limits<int32_t>::max());
    // At the clock's second-highest value the clamped exp is still not passed. The shared clock is
    // put back afterwards.
    FakeUnixClock::now = std::numeric_limits<int64_t>::max() - 1;
    EXPECT_TRUE(ov_kelvo_is_gallery_reserved(kPic, 0));
    FakeUnixClock::now = now;
}

TEST_F(SiblingLedgers, GalleryReadingStopsAtAnElementThatIsNotAReserve)
{
    // A reserve written with ":3", a fractional price and a boolean spot. It loads as "_3", with
    // price 2 by truncation and spot 1.
    const std::string other = "{\"pic_utxo\":\"" + kNew + ":3\",\"price_sats\":2.9,\"spot\":true}";
    // The bare 42 ends the reading, so the reserve after it is never loaded. The text after the
    // closing brace is ignored.
    write(kGalleryFile, "{\"reserves\":[" + other + ",42," + gallery_reserve(0) + "]} trailing text");
    std::vector<GalleryReserve> reserves;
    ov_kelvo_load_gallery_reserves(reserves);
    ASSERT_EQ(reserves.size(), 1u);
    EXPECT_EQ(reserves[0].pic_utxo, kNew + "_3");
    EXPECT_EQ(reserves[0].price_sats, 2);
    EXPECT_EQ(reserves[0].spot, 1);
    EXPECT_TRUE(ov_kelvo_is_gallery_reserved(kNew, 3));
    EXPECT_FALSE(ov_kelvo_is_gallery_reserved(kPic, 0));
    // A wrong-typed member ends the reading too.
    write(kGalleryFile, "{\"reserves\":[" + gallery_reserve(0) + ",{\"pic_utxo\":\"" + kNew + "_3\",\"pic\":1}]}");
    // The same vector ends with one entry and kNew is no longer reserved, so a load replaces what
    // the vector held instead of adding to it.
    ov_kelvo_load_gallery_reserves(reserves);
    EXPECT_EQ(reserves.size(), 1u);
    EXPECT_FALSE(ov_kelvo_is_gallery_reserved(kNew, 3));
}

TEST_F(SiblingLedgers, HoldsMatchInEitherCaseAndWithAColon)
{
    // Each written form, upper or lower case with "_" or ":", matches a query in either case, but
    // only at output 2.
    for (const std::string& written : {kHeld + "_2", kHeldUpper + "_2", kHeldUpper + ":2", kHeld + ":2"}) {
        SCOPED_TRACE(written);
        write(kHoldsFile, holds_file({hold(written)}, "\r\n trailing text is ignored"));
        EXPECT_TRUE(ov_kelvo_is_pexmar_held(kHeld, 2));
        EXPECT_TRUE(ov_kelvo_is_pexmar_held(kHeldUpper, 2));
        EXPECT_FALSE(ov_kelvo_is_pexmar_held(kHeld, 3));
    }
}

// Unlike the gallery, a holds file that cannot be fully read gives false and no holds, which the
// caller can tell apart from a missing file.
TEST_F(SiblingLedgers, AnUnreadableHoldsFileIsToldApartFromNoHolds)
{
    std::vector<PexmarHold> holds;
    EXPECT_TRUE(ov_kelvo_load_pexmar_holds(holds));  // no file: no holds
    EXPECT_TRUE(holds.empty());
    // A truncated file, a top-level array, holds that is not an array, a non-object hold and a
    // string sats each make the file unreadable, even after a valid hold.
    const std::string unreadable[] = {
        "{\"holds\":[",
        "[]",
        "{\"holds\":{}}",
        holds_file({hold(kHeld + "_2"), "7"}),
        holds_file({hold(kHeld + "_2"), "{\"utxo\":\"" + kNew + "_0\",\"sats\":\"5\"}"}),
    };
    for (const std::string& bytes : unreadable) {
        SCOPED_TRACE(bytes);
        write(kHoldsFile, bytes);
        EXPECT_FALSE(ov_kelvo_load_pexmar_holds(holds));
        EXPECT_TRUE(holds.empty());
        EXPECT_FALSE(ov_kelvo_is_pexmar_held(kHeld, 2));
        // A move over an unreadable file must leave its bytes as they were rather than rewrite it
        // from the empty list.
        ov_kelvo_move_pexmar_holds({kHeld + "_2"}, kNew + "_0", 500);
        EXPECT_EQ(read(kHoldsFile), bytes);
    }
}

TEST_F(SiblingLedgers, MoveTakesTheHoldsOnSpentCoinsToTheNewOutput)
{
    // Two holds sit on spent coins under other spellings: one upper case with ":", the other
    // written with "_" but named with ":" in the move. kNew_7 among the spent coins holds nothing.
    write(kHoldsFile, holds_file({hold(kHeldUpper + ":2", 700), hold(kPic + "_0", 800), hold(kCert + "_9", 900)}));
    ov_kelvo_move_pexmar_holds({kHeld + "_2", kPic + ":0", kNew + "_7"}, kNew + ":1", 1500);
    std::vector<PexmarHold> holds;
    ASSERT_TRUE(ov_kelvo_load_pexmar_holds(holds));
    ASSERT_EQ(holds.size(), 3u);
    for (int i : {0, 1}) {
        // Both moved holds point at the new output in "_" form with the new sats, and keep their
        // listing and cover. The untouched hold keeps its place and its value.
        EXPECT_EQ(holds[i].utxo, kNew + "_1");
        EXPECT_EQ(holds[i].sats, 1500);
        EXPECT_EQ(holds[i].listing, "L");
        EXPECT_EQ(holds[i].cover, 5);
    }
    EXPECT_EQ(holds[2].utxo, kCert + "_9");
    EXPECT_EQ(holds[2].sats, 900);

    // A zero amount, no spent coins, an empty new output, or a spent coin with no hold each leave
    // the file byte for byte as it was.
    const std::string one = holds_file({hold(kHeld + "_2")});
    write(kHoldsFile, one);
    ov_kelvo_move_pexmar_holds({kHeld + "_2"}, kNew + "_1", 0);
    ov_kelvo_move_pexmar_holds({}, kNew + "_1", 10);
    ov_kelvo_move_pexmar_holds({kHeld + "_2"}, "", 10);
    ov_kelvo_move_pexmar_holds({kPic + "_2"}, kNew + "_1", 10);  // holds nothing
    EXPECT_EQ(read(kHoldsFile), one);
}

// The rewrite is pretty-printed with two-space indents, keys in alphabetical order and no final
// newline. It uses CRLF line ends where kCoinsWindows is set.
TEST_F(SiblingLedgers, AMovedHoldsFileHasExactBytes)
{
    write(kHoldsFile, holds_file({hold(kHeld + "_2")}));
    std::lock_guard<std::recursive_mutex> hold_lock(ov_kelvo_state_lock);
    ov_kelvo_move_pexmar_holds({kHeld + "_2"}, kNew + "_1", 1500);
    const std::string lf = "{\n"
                           "  \"holds\": [\n"
                           "    {\n"
                           "      \"cover\": 5,\n"
                           "      \"listing\": \"L\",\n"
                           "      \"sats\": 1500,\n"
                           "      \"trade\": \"T\",\n"
                           "      \"utxo\": \"" + kNew + "_1\"\n"
                           "    }\n"
                           "  ]\n"
                           "}";
    const std::string crlf = "{\r\n"
                             "  \"holds\": [\r\n"
                             "    {\r\n"
                             "      \"cover\": 5,\r\n"
                             "      \"listing\": \"L\",\r\n"
                             "      \"sats\": 1500,\r\n"
                             "      \"trade\": \"T\",\r\n"
                             "      \"utxo\": \"" + kNew + "_1\"\r\n"
                             "    }\r\n"
                             "  ]\r\n"
                             "}";
    EXPECT_EQ(read(kHoldsFile), kCoinsWindows ? crlf : lf);
    // Both line endings read back.
    for (const std::string& bytes : {lf, crlf}) {
        write(kHoldsFile, bytes);
        EXPECT_TRUE(ov_kelvo_is_pexmar_held(kNew, 1));
    }
}

TEST_F(SiblingLedgers, AFailedHoldsMoveKeepsTheFileAndSaysSo)
{
    const std::string before = holds_file({hold(kHeld + "_2")});
    write(kHoldsFile, before);
    // The replace step is made to fail.
    ov_kelvo_set_replace_for_test(coins_failing_replace);
    ov_kelvo_move_pexmar_holds({kHeld + "_2"}, kNew + "_1", 1500);
    // The old file stays, no temporary file is left behind, and the status names the file that
    // could not be replaced.
    EXPECT_EQ(read(kHoldsFile), before);
    EXPECT_FALSE(exists(kHoldsFile + ".tmp"));
    EXPECT_NE(status_seen().find("error: the trading holds were not moved: could not replace " + path(kHoldsFile)),
              std::string::npos)
        << status_seen();
}

TEST_F(SiblingLedgers, ButtonUsesProtectTheInputsOfCompleteUses)
{
    // The string element is skipped without ending the reading, since u2 after it still loads. In
    // u2 the number input is dropped, the upper-case ":1" input comes back as lower case "_1", and
    // sats clamp to the int64 maximum.
    const std::string uses = "{\"uses\":["
                             "{\"id\":\"u1\",\"inputs\":[\"" + kPic + "_0\"]},"  // no raw: protects nothing
                             "\"not an object\","
                             "{\"id\":\"u2\",\"raw\":\"0100\",\"copied\":true,\"sats\":1e300,"
                             "\"inputs\":[5,\"" + kHeldUpper + ":1\",\"" + kCert + "_2\"]}"
                             "]}";
    write(kButtonFile, uses);
    EXPECT_FALSE(ov_kelvo_is_button_input(kPic, 0));
    EXPECT_TRUE(ov_kelvo_is_button_input(kHeld, 1));
    EXPECT_TRUE(ov_kelvo_is_button_input(kCert, 2));
    std::vector<ButtonUse> list;
    ov_kelvo_load_button_uses(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].copied);
    EXPECT_EQ(list[0].sats, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(list[0].inputs, (std::vector<std::string>{kHeld + "_1", kCert + "_2"}));

    // The whole file must be one JSON value: trailing text leaves no uses.
    write(kButtonFile, coins_crlf(uses + "\n") + "x");
    EXPECT_FALSE(ov_kelvo_is_button_input(kHeld, 1));
    // A trailing newline alone still reads.
    write(kButtonFile, coins_crlf(uses + "\n"));
    EXPECT_TRUE(ov_kelvo_is_button_input(kHeld, 1));
    // A member of the wrong type ends the reading, keeping the uses before it.
    write(kButtonFile, "{\"uses\":[{\"id\":\"u3\",\"raw\":\"00\",\"inputs\":[\"" + kPic + "_0\"]},"
                       "{\"id\":\"u4\",\"raw\":\"00\",\"copied\":1,\"inputs\":[\"" + kHeld + "_2\"]},"
                       "{\"id\":\"u5\",\"raw\":\"00\",\"inputs\":[\"" + kNew + "_2\"]}]}");
    // u3, before u4's wrongly typed copied:1, is kept, while u4 and u5 after it are lost.
    EXPECT_TRUE(ov_kelvo_is_button_input(kPic, 0));
    EXPECT_FALSE(ov_kelvo_is_button_input(kHeld, 2));
    EXPECT_FALSE(ov_kelvo_is_button_input(kNew, 2));
}

// The same "}garbage" after each file is ignored by the gallery and holds readers, but it empties
// the button uses, so that button input is no longer protected.
TEST_F(SiblingLedgers, TrailingTextIsIgnoredInGalleryAndHoldsButNotInButtonUses)
{
    write(kGalleryFile, "{\"reserves\":[" + gallery_reserve(0) + "]}\n}garbage");
    write(kHoldsFile, holds_file({hold(kHeld + "_2")}, "\n}garbage"));
    write(kButtonFile, "{\"uses\":[{\"id\":\"u\",\"raw\":\"00\",\"inputs\":[\"" + kNew + "_4\"]}]}\n}garbage");
    EXPECT_TRUE(ov_kelvo_is_gallery_reserved(kPic, 0));
    EXPECT_TRUE(ov_kelvo_is_pexmar_held(kHeld, 2));
    EXPECT_FALSE(ov_kelvo_is_button_input(kNew, 4));
}
