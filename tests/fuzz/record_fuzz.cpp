// The family's signed records as other programs post them: every field reader, the canonical
// "OV1|" text the signature covers, and the verifier (field rules, the signature and, where a
// kind asks for it, the author's identity key, whose lookup the fuzz hook refuses before any
// request leaves, so it fails as an unreachable server would).
#include "fuzz_support.h"
#include "wallet/record_text.h"
#include "wallet/record_verify.h"

#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;

namespace {

void read_record(const json& r)
{
    const std::string text = ov_record_canonical_message(r);
    ZT_FUZZ_CHECK(text.empty() || text.compare(0, 4, "OV1|") == 0);
    const std::string fee = ov_record_join_fee_text(r);
    // Clamped to [0.00001, 1] with 8 decimals.
    ZT_FUZZ_CHECK(fee.empty() || fee == "1.00000000" || (fee.size() == 10 && fee.compare(0, 2, "0.") == 0));
    ZT_FUZZ_CHECK(ov_record_pmessage_hash(r).size() == 64);
    ov_record_app_body(r);
    json_int_field(r, "ts");
    const std::string handle = json_string_field(r, "handle", "actor");
    ov_normalize_handle(handle);
    ov_record_gate_message(json_string_field(r, "type"), handle, json_string_field(r, "origin"),
                           json_string_field(r, "path"), json_string_field(r, "message"),
                           json_string_field(r, "nonce"));
    ov_is_user_channel_name(json_string_field(r, "protocol"));
    ov_record_verify_channel_post(r);
    ov_record_verify(r);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const json doc = json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    read_record(doc);
    if (doc.is_array())
        for (const json& r : doc) read_record(r);
    return 0;
}
