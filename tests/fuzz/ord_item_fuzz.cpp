// Items of the 1Sat index as its answers carry them (one object, or a page of them): the
// origin, data, content type, art class, identity name and certificate readers, and the
// certificate title that the inventory shows. No reader may throw or crash on any shape.
#include "base/held.h"
#include "chain/ord_record.h"
#include "fuzz_support.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

using nlohmann::json;

namespace {

void read_item(const json& item)
{
    ov_kelvo_ord_origin(item);
    ov_kelvo_ord_has_data(item);
    ov_kelvo_ord_content_type(item);
    std::string art_name, id_name;
    const std::string art = ov_kelvo_ord_art_class(item, art_name);
    ZT_FUZZ_CHECK(art.empty() || art == "Artwork" || art == "Certificate");
    ZT_FUZZ_CHECK(art_name.size() <= 48);
    ov_kelvo_ord_id_name(item, id_name);
    json cert;
    if (ov_kelvo_ord_id_cert(item, cert)) {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cert_title(cert);
    }
}

// The same value taken as one data object, as the readers see an item's "data".
void read_data(const json& data)
{
    ord_data_has_payload(data);
    ord_data_file_type(data);
    std::string art_name, id_name;
    ord_data_art_class(data, art_name);
    ord_data_id_name(data, id_name);
    json cert;
    ord_data_id_cert(data, cert);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cert_title_from_content(data, size);
    }
    const json doc = json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    read_item(doc);
    read_data(doc);
    if (doc.is_array())
        for (const json& item : doc) read_item(item);
    return 0;
}
