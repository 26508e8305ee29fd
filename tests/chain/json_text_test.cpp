/*
 * Checks that ov_json_text returns a member's string value only when the value is an object whose
 * key holds a string, and returns an empty string for every other shape or kind.
 */
#include "chain/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(JsonText, TextMemberOrEmptyWhateverTheShape)
{
    using nlohmann::json;
    struct Case {
        json value;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {{{"name", "Ann"}}, "Ann"},
        {{{"name", ""}}, ""},
        {{{"other", "Ann"}}, ""},                    // absent
        {{{"name", 7}}, ""},                         // another kind
        {{{"name", nullptr}}, ""},
        {{{"name", true}}, ""},
        {{{"name", json::array({"Ann"})}}, ""},
        {{{"name", {{"name", "Ann"}}}}, ""},         // no descent into nested objects
        {json::array({"name", "Ann"}), ""},          // not an object
        {json("name"), ""},
        {json(), ""},
        {json::parse("{\"name\":\"a\\u0000b\"}"), std::string("a\0b", 3)},
    };
    // Dumping the value into the failure message shows which shape failed.
    for (const Case& c : cases) EXPECT_EQ(ov_json_text(c.value, "name"), c.expect) << c.value.dump();
}
