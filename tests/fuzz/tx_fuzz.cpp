// Raw transactions as services and other parties hand them over: the parser, the reader of
// one output, and the CompactSize reader. What the parser accepts must read the same through
// the output reader, and must survive a trip through the serialiser and back.
#include "chain/tx.h"
#include "fuzz_support.h"

#include <cstdint>
#include <vector>

namespace {

void check_output_reader(const OvBytes& raw, const std::vector<TxOutput>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        int64_t value = -1;
        OvBytes script;
        const bool read = ov_kelvo_tx_output(raw, static_cast<int32_t>(i), value, script);
        ZT_FUZZ_CHECK(read == !outputs[i].locking_script.empty());
        if (!read) continue;
        ZT_FUZZ_CHECK(value == outputs[i].satoshis);
        ZT_FUZZ_CHECK(script == outputs[i].locking_script);
    }
}

void check_round_trip(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs)
{
    const OvBytes again = ov_kelvo_serialize_tx(inputs, outputs, false);
    std::vector<TxInput> ins;
    std::vector<TxOutput> outs;
    ZT_FUZZ_CHECK(ov_kelvo_parse_tx(again, ins, outs));
    ZT_FUZZ_CHECK(ins.size() == inputs.size() && outs.size() == outputs.size());
    for (size_t i = 0; i < ins.size(); ++i) {
        ZT_FUZZ_CHECK(ins[i].txid == inputs[i].txid);
        ZT_FUZZ_CHECK(ins[i].vout == inputs[i].vout);
        ZT_FUZZ_CHECK(ins[i].unlocking_script == inputs[i].unlocking_script);
    }
    for (size_t i = 0; i < outs.size(); ++i) {
        ZT_FUZZ_CHECK(outs[i].satoshis == outputs[i].satoshis);
        ZT_FUZZ_CHECK(outs[i].locking_script == outputs[i].locking_script);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const OvBytes raw(data, data + size);
    for (size_t pos = 0; pos < raw.size();) {
        uint64_t value = 0;
        const size_t before = pos;
        if (!ov_kelvo_read_varint(raw, pos, value)) break;
        ZT_FUZZ_CHECK(pos > before && pos <= raw.size());
    }
    // Output indexes a caller may ask for: the first few, one past any count, and a negative one.
    for (int32_t n : {0, 1, 2, 255, -1}) {
        int64_t value = 0;
        OvBytes script;
        if (!ov_kelvo_tx_output(raw, n, value, script)) ZT_FUZZ_CHECK(value == 0 && script.empty());
    }
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!ov_kelvo_parse_tx(raw, inputs, outputs)) return 0;
    ZT_FUZZ_CHECK(!inputs.empty() && !outputs.empty());
    check_output_reader(raw, outputs);
    check_round_trip(inputs, outputs);
    return 0;
}
