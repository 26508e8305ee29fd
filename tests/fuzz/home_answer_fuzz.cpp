// The home server's answers: the bsvalias identity answer that publishes a handle's key, the
// paymail claim's refusal text and the quota answer's host role.
#include "fuzz_support.h"
#include "wallet/identity_lookup.h"
#include "wallet/label_registry.h"
#include "wallet/paymail.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

bool lower_hex(const std::string& text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body = zt_fuzz_text(data, size);
    // Parsed as the identity request parses its answer.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_discarded()) {
        const std::string key = ov_identity_answer_key(answer);
        ZT_FUZZ_CHECK(key.empty() || (key.size() == 66 && lower_hex(key) && (key[1] == '2' || key[1] == '3')));
    }
    json_error_text(body);
    std::string role;
    if (ov_kelvo_paymail_quota_role(body, role)) ov_paymail_quota_for_role(role);
    return 0;
}
