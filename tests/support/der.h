// DER signature helpers for tests.
#pragma once

#include "chain/ecdsa.h"

#include <openssl/bn.h>

// r||s (64 bytes) of a DER signature; empty when it does not parse.
inline OvBytes ov_test_der_to_rs(const OvBytes& der)
{
    const unsigned char* p = der.data();
    OvEcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
    if (!sig) return {};
    OvBytes rs(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), rs.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), rs.data() + 32, 32);
    return rs;
}
