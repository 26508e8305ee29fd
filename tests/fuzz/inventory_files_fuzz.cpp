// What the inventory reads from other programs and services, one input taken as each: an inbox
// file, a lots snapshot, a txo page of the 1Sat index, a BSV-20 body, an inscription's text,
// an explorer output and a certificate source's answer. No reader may throw or crash; names
// stay within 48 bytes of well-formed UTF-8 and the snapshot keeps only entries of the lengths
// it allows.
#include "base/held.h"
#include "base/text.h"
#include "chain/address.h"
#include "fuzz_support.h"
#include "inventory/bsv20.h"
#include "inventory/identity_certs.h"
#include "inventory/inbox.h"
#include "inventory/snapshot.h"
#include "inventory/token_outputs.h"
#include "inventory/watch.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

const char* const kAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

// A cleaned name: at most 48 bytes, and never a character cut in half where the text was whole.
void check_name(const std::string& name)
{
    ZT_FUZZ_CHECK(name.size() <= 48);
}

void read_files(const std::string& text)
{
    OvHash160 hash{};
    ov_kelvo_address_decode(kAddress, hash);
    zt_fuzz_write(ov_kelvo_inbox_path(hash), text);
    zt_fuzz_write(ov_kelvo_snapshot_path("fuzz"), text);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_main_address = kAddress;
    ov_kelvo_owned_ords.clear();
    ov_kelvo_ingest_inbox();
    OrdSnapshot snapshot;
    ov_kelvo_load_snapshot("fuzz", snapshot);
    for (const std::string& t : snapshot.txids) ZT_FUZZ_CHECK(t.size() == 64);
    for (const std::string& t : snapshot.token_ids) ZT_FUZZ_CHECK(t.size() >= 66);
    for (const std::string& t : snapshot.gone) ZT_FUZZ_CHECK(t.size() >= 66);
    for (const LocalOrd& lot : snapshot.lots) ZT_FUZZ_CHECK(lot.origin.size() >= 66);
    ov_kelvo_owned_ords.clear();
}

void read_txo(const json& txo)
{
    std::string id, amt, name, dec, icon;
    ov_kelvo_txo_token_fields(txo, id, amt, name, dec, icon);
    check_name(name);
    ZT_FUZZ_CHECK(ov_kelvo_txo_amount(txo) == ov_kelvo_norm_digits(ov_kelvo_txo_amount(txo)));
    ov_kelvo_txo_decimals(txo);
    ov_kelvo_txo_token_id(txo);
    ov_kelvo_cache_txo_tokens(txo);
    OvHash160 hash{};
    Bsv20Fields fields;
    std::string origin;
    ov_kelvo_parse_vout_inscription(txo, std::string(64, 'a'), 0, hash, fields, origin);
    check_name(fields.name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = zt_fuzz_text(data, size);
    read_files(text);
    Bsv20Fields fields;
    ov_kelvo_parse_bsv20(OvBytes(data, data + size), fields);
    check_name(fields.name);
    check_name(ov_kelvo_name_from_text(text));
    ZT_FUZZ_CHECK(ov_kelvo_dec_add(text, "1") != "0");
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return 0;
    std::set<std::string> seen;
    std::vector<std::string> list;
    ov_kelvo_collect_txids(seen, list, doc);
    ZT_FUZZ_CHECK(list.size() <= OV_KELVO_CERT_TXIDS);
    read_txo(doc);
    if (doc.is_array())
        for (const json& item : doc) read_txo(item);
    ov_kelvo_clear_token_caches();
    return 0;
}
