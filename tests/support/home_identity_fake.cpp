/*
 * Keys every default answer to the GET path built by home_identity_path, so publishing and
 * answering for the same handle and domain replace each other, and counts logged requests by that
 * path's prefix.
 */
#include "support/home_identity_fake.h"

#include "support/fake_shapes.h"

std::string home_identity_path(const std::string& handle, const std::string& domain)
{
    return ov_fake_home_bsvalias_id + handle + "@" + domain;
}

void home_identity_publish(OvFakeService& fake, const std::string& handle, const std::string& domain,
                           const nlohmann::json& document)
{
    fake.set_default(ov_fake_route("GET", home_identity_path(handle, domain)), ov_fake_json(document));
}

void home_identity_answer(OvFakeService& fake, const std::string& handle, const std::string& domain,
                          const OvFakeAnswer& answer)
{
    fake.set_default(ov_fake_route("GET", home_identity_path(handle, domain)), answer);
}

size_t home_identity_request_count(const OvFakeService& fake)
{
    size_t n = 0;
    // rfind at position 0 is a prefix test, so lookups for every handle and domain are counted.
    for (const OvFakeRequest& r : fake.requests())
        if (r.path.rfind(ov_fake_home_bsvalias_id, 0) == 0) ++n;
    return n;
}
