// Locking scripts and their 1Sat "ord" envelopes, as they come from transactions of others:
// the push reader walked over the whole script, the envelope reader at every OP_FALSE OP_IF,
// and the certificate reader on what an envelope carries. The same bytes also drive the
// envelope writer, whose script must read back to the parts it was given.
#include "base/held.h"
#include "chain/inscription.h"
#include "chain/ord_record.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace {

void walk_pushes(const std::vector<uint8_t>& script)
{
    std::vector<uint8_t> push;
    for (size_t pos = 0; pos < script.size();) {
        const size_t before = pos;
        if (!ov_kelvo_read_push(script, pos, push)) {
            ZT_FUZZ_CHECK(pos == before && push.empty());
            pos = before + 1;  // an opcode that is no push: step over it, as a script walker would
            continue;
        }
        ZT_FUZZ_CHECK(pos > before && pos <= script.size() && push.size() < pos - before);
    }
}

void read_envelopes(const std::vector<uint8_t>& script)
{
    for (size_t at = 0; at + 1 < script.size(); ++at) {
        if (script[at] != 0x00 || script[at + 1] != 0x63) continue;
        size_t pos = at;
        std::string type, metadata;
        std::vector<uint8_t> body;
        if (!ov_kelvo_parse_inscription(script, pos, type, &body, &metadata)) continue;
        ZT_FUZZ_CHECK(pos > at && pos <= script.size() && !type.empty());
        size_t again = at;
        std::string type_only;
        ZT_FUZZ_CHECK(ov_kelvo_parse_inscription(script, again, type_only, nullptr, nullptr) && again == pos);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cert_title_from_content(body);
    }
}

void write_and_read_back(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::array<uint8_t, 20> key_hash{};
    const std::string content_type = in.ConsumeRandomLengthString(64);
    const std::string metadata = in.ConsumeRandomLengthString(256);
    const std::string tag = in.ConsumeRandomLengthString(64);
    const std::vector<uint8_t> content = in.ConsumeRemainingBytes<uint8_t>();
    const std::vector<uint8_t> script = ov_kelvo_inscription_script(key_hash, content_type, content, metadata, tag);
    size_t pos = 25;  // after the P2PKH part
    std::string type, meta;
    std::vector<uint8_t> body;
    const bool read = ov_kelvo_parse_inscription(script, pos, type, &body, &meta);
    ZT_FUZZ_CHECK(read == !content_type.empty());
    if (!read) return;
    ZT_FUZZ_CHECK(type == content_type && body == content && meta == metadata);
    ZT_FUZZ_CHECK(tag.empty() ? pos == script.size() : pos < script.size() && script[pos] == 0x6a);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> script(data, data + size);
    walk_pushes(script);
    read_envelopes(script);
    write_and_read_back(data, size);
    return 0;
}
