// Collecting the certificate sources' txids: lower-cased, hex-checked, each once across both
// sources, at most twelve, and an element whose txid is no text ending that answer.
#include "inventory/identity_certs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

std::string tx(char c) { return std::string(64, c); }

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(toupper(c));
    return s;
}

TEST(IdentityCerts, CollectsEachTxidOnceAcrossSources)
{
    std::set<std::string> seen;
    std::vector<std::string> list;
    ov_kelvo_collect_txids(seen, list,
                           json{{"result", {{{"tx_hash", upper(tx('a'))}}, {{"txid", tx('b')}}, tx('c'),
                                            {{"tx_hash", tx('d').substr(1)}}, {{"tx_hash", tx('e').substr(1) + "g"}},
                                            5, {{"other", tx('f')}}}}});
    EXPECT_EQ(list, (std::vector<std::string>{tx('a'), tx('b'), tx('c')}));
    ov_kelvo_collect_txids(seen, list, json{{"txids", {tx('a'), upper(tx('b')), tx('1')}}, {"result", {tx('2')}}});
    EXPECT_EQ(list, (std::vector<std::string>{tx('a'), tx('b'), tx('c'), tx('1')}));
}

TEST(IdentityCerts, ANonTextTxidEndsTheAnswerAndArraysAddNothing)
{
    std::set<std::string> seen;
    std::vector<std::string> list;
    ov_kelvo_collect_txids(seen, list, json{{"result", {tx('a'), {{"tx_hash", 5}}, tx('b')}}});
    EXPECT_EQ(list, std::vector<std::string>{tx('a')});
    ov_kelvo_collect_txids(seen, list, json::array({tx('c')}));
    ov_kelvo_collect_txids(seen, list, json{{"txids", "not an array"}});
    EXPECT_EQ(list.size(), 1u);
}

TEST(IdentityCerts, StopsAtTwelve)
{
    std::set<std::string> seen;
    std::vector<std::string> list;
    json many = json::array();
    for (char c : std::string("0123456789abcdef")) many.push_back(tx(c));
    ov_kelvo_collect_txids(seen, list, json{{"txids", many}});
    EXPECT_EQ(list.size(), OV_KELVO_CERT_TXIDS);
    EXPECT_EQ(list.back(), tx('b'));
    EXPECT_EQ(seen.size(), OV_KELVO_CERT_TXIDS);
}

}  // namespace
