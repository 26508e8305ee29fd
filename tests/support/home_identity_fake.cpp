#include "support/home_identity_fake.h"

#include "net/settings.h"

std::string home_identity_target(const std::string& handle, const std::string& domain)
{
    return "/api/bsvalias/id/" + handle + "@" + domain;
}

void home_identity_publish(TmpFakeServer* fake, const std::string& handle, const std::string& domain,
                           const nlohmann::json& document)
{
    tmp_fake_route(fake, "GET", home_identity_target(handle, domain), tmp_fake_reply(200, document.dump()));
}

void home_identity_answer(TmpFakeServer* fake, const std::string& handle, const std::string& domain,
                          const TmpFakeReply& reply)
{
    tmp_fake_route(fake, "GET", home_identity_target(handle, domain), reply);
}

size_t home_identity_request_count(TmpFakeServer* fake)
{
    size_t n = 0;
    for (const std::string& line : tmp_fake_requests(fake))
        if (line.rfind("GET /api/bsvalias/id/", 0) == 0) ++n;
    return n;
}

bool home_identity_use_fake(TmpFakeServer* fake)
{
    OvSettings s = ov_settings_builtin();
    const std::string base = tmp_fake_base(fake);
    s.home_base = base;
    s.woc_base = base + "/woc";
    s.onesat_host = base;
    s.onesat_base = base + "/api";
    s.arc_base = base + "/arc";
    s.product_page = base + "/version.txt";
    return ov_settings_set_for_test(s);
}
