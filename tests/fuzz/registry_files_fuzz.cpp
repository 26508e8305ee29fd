// The files that Kelvo and the family's other programs share with this one, each as a torn
// or hostile writer may leave it: wallets.json (the registry), this instance's bind file,
// Kelvo's reply to a connect request and orvanet_paymail.json (the label registry). One input
// is written to all four, so a text that reads as more than one of them (a registry that also
// binds, say) reaches the paths where they meet: start-up registration and the bound id.
#include "base/held.h"
#include "fuzz_support.h"
#include "wallet/connect_files.h"
#include "wallet/label_registry.h"
#include "wallet/registry.h"
#include "wallet/registry_bind.h"
#include "wallet/registry_files.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

namespace {

const char* const kRequestId = "w1700000000000-0badcafe";
const char* const kPubkey = "02ded4e1e697bc768d79dd3f5c95cd56f332fdcf483c2a36933ba6c81d29bcf8b4";
const char* const kAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

void write_everywhere(const std::string& text)
{
    zt_fuzz_write(ov_kelvo_wallets_path(), text);
    zt_fuzz_write(ov_kelvo_bind_path(), text);
    zt_fuzz_write(ov_kelvo_connect_reply_path(kRequestId), text);
    zt_fuzz_write(ov_paymail_registry_path(), text);
}

void read_registry()
{
    nlohmann::json registry;
    if (ov_kelvo_read_wallets(registry) != OvKelvoRegistryRead::unreadable)
        ZT_FUZZ_CHECK(registry.is_object() && registry["wallets"].is_array());
    for (const OvKelvoWalletEntry& entry : ov_kelvo_list_wallets()) {
        ZT_FUZZ_CHECK(ov_kelvo_wallet_id_form_ok(entry.id) && !entry.name.empty());
        ZT_FUZZ_CHECK(ov_kelvo_wallet_id_registered(entry.id));
        ov_kelvo_wallet_display_name(entry.id);
    }
}

// Whatever the files say, a bound id is in the strict form and listed.
void register_and_bind()
{
    ov_kelvo_register_app(".", "Fuzz");
    std::string held;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        held = ov_kelvo_wallet_id;
        ov_kelvo_wallet_id.clear();
    }
    if (!held.empty()) ZT_FUZZ_CHECK(ov_kelvo_wallet_id_registered(held));
    ov_kelvo_read_bind_id();
    const std::string bound = ov_kelvo_bound_wallet_id();
    if (!bound.empty()) ZT_FUZZ_CHECK(ov_kelvo_wallet_id_registered(bound));
}

void read_reply()
{
    const OvKelvoReply reply = ov_kelvo_connect_reply_state(kRequestId);
    if (reply.state != OvKelvoReplyState::ok) ZT_FUZZ_CHECK(reply.wallet_id.empty());
    ov_kelvo_read_connect_reply(kRequestId);
}

void use_labels()
{
    ov_paymail_label_for_pubkey(kPubkey);
    ov_paymail_claim_label("fuzzer", kPubkey, kAddress);
    ov_paymail_set_host_role("dev");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    ov_kelvo_register_app(".", "Fuzz");  // fixes the instance, so the bind file's path stays put
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write_everywhere(zt_fuzz_text(data, size));
    read_registry();
    register_and_bind();
    read_reply();
    use_labels();
    return 0;
}
