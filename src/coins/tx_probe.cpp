/*
 * Fetches one transaction's raw bytes from the configured woc service and accepts them only when
 * they hash to the asked txid. It also asks the arc service whether it knows a txid. The dropped
 * test combines the not-found answers of both services. Service bases are read from the settings
 * on every call.
 */
#include "coins/tx_probe.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "net/http.h"
#include "net/woc.h"

#include <algorithm>

namespace {

constexpr int kHexTimeoutS = 25;
constexpr int kArcStatusTimeoutS = 12;

// The one place the coins layer reads the settings: the bases of the two services it asks.
struct ServiceBases {
    std::string woc;
    std::string arc;
};

ServiceBases service_bases()
{
    const auto settings = ov_settings();
    return {settings->woc_base, settings->arc_base};
}

// A txid is the double SHA-256 of the raw bytes in reversed byte order, compared here as hex with
// the lower-cased txid.
bool names_txid(const OvBytes& raw, const std::string& txid)
{
    OvHash256 id = ov_sha256d(raw);
    std::reverse(id.begin(), id.end());
    return ov_kelvo_hex_encode(id.data(), id.size()) == lower_string(txid);
}

} // namespace

bool ov_kelvo_fetch_tx_verified(const std::string& txid, OvBytes& raw, std::string& error)
{
    raw.clear();
    if (!ov_kelvo_is_hex64(txid)) {
        error = "not a transaction id";
        return false;
    }
    const std::string url = service_bases().woc + "/tx/" + lower_string(txid) + "/hex";
    std::string body;
    if (!ov_kelvo_http_get(url, body, error, kHexTimeoutS, false)) return false;
    OvBytes bytes = ov_kelvo_hex_decode(ov_trim_space(body));
    // An empty decode, from an empty or non-hex body, fails the same way as a hash mismatch.
    if (bytes.empty() || !names_txid(bytes, txid)) {
        error = "the transaction served for " + lower_string(txid) + " does not hash to it";
        return false;
    }
    raw = std::move(bytes);
    return true;
}

int ov_kelvo_arc_tx_status(const std::string& txid)
{
    if (!ov_kelvo_is_hex64(txid)) return 1;
    const std::string url = service_bases().arc + "/v1/tx/" + lower_string(txid);
    std::string body, error;
    if (ov_kelvo_http_get(url, body, error, kArcStatusTimeoutS, false)) return 0;
    // Any successful GET means known; only an error text starting with "HTTP 404" means not found,
    // and every other failure means undecided.
    return error.rfind("HTTP 404", 0) == 0 ? 1 : 2;
}

bool ov_kelvo_tx_dropped(const std::string& txid)
{
    // The arc service is asked only when the woc status is 1.
    return ov_kelvo_woc_tx_status(txid) == 1 && ov_kelvo_arc_tx_status(txid) == 1;
}
