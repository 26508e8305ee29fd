// EC_GROUP_precompute_mult is deprecated in OpenSSL 3 without a replacement; it is the only way
// to give the variable-time multiplications (verification, public child keys) a generator table.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "chain/ec.h"

#include <openssl/obj_mac.h>

#include <cstring>

const EC_GROUP* ov_ec_group()
{
    // Function-local static: thread-safe creation; OpenSSL group reads are thread-safe.
    static const EC_GROUP* group = [] {
        EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_secp256k1);
        // Without the table every multiplication by G costs as much as one by an arbitrary
        // point; a failure only costs speed.
        if (g) EC_GROUP_precompute_mult(g, nullptr);
        return g;
    }();
    return group;
}

const BIGNUM* ov_ec_order()
{
    return EC_GROUP_get0_order(ov_ec_group());
}

OvBn ov_ec_bn_from_bytes(const uint8_t* bytes, size_t len)
{
    return OvBn(BN_bin2bn(bytes, static_cast<int>(len), nullptr));
}

bool ov_ec_priv_in_range(const uint8_t* priv32)
{
    OvBn k = ov_ec_bn_from_bytes(priv32, 32);
    if (!k || BN_is_zero(k.get())) return false;
    return BN_cmp(k.get(), ov_ec_order()) < 0;
}

bool ov_ec_pub_from_priv(const uint8_t* priv32, uint8_t* pub33)
{
    if (!ov_ec_priv_in_range(priv32)) return false;
    const EC_GROUP* group = ov_ec_group();
    OvBn k = ov_ec_bn_from_bytes(priv32, 32);
    OvBnCtx ctx(BN_CTX_new());
    OvPoint point(EC_POINT_new(group));
    if (!k || !ctx || !point) return false;
    if (!EC_POINT_mul(group, point.get(), k.get(), nullptr, nullptr, ctx.get())) return false;
    size_t n = EC_POINT_point2oct(group, point.get(), POINT_CONVERSION_COMPRESSED, pub33, 33, ctx.get());
    return n == 33;
}

OvPoint ov_ec_point_decode(const uint8_t* bytes, size_t len)
{
    // Only the SEC forms: OpenSSL would also take the hybrid 0x06/0x07 prefixes.
    bool compressed = len == 33 && (bytes[0] == 0x02 || bytes[0] == 0x03);
    bool uncompressed = len == 65 && bytes[0] == 0x04;
    if (!compressed && !uncompressed) return nullptr;
    const EC_GROUP* group = ov_ec_group();
    OvPoint point(EC_POINT_new(group));
    OvBnCtx ctx(BN_CTX_new());
    if (!point || !ctx) return nullptr;
    if (!EC_POINT_oct2point(group, point.get(), bytes, len, ctx.get())) return nullptr;
    if (EC_POINT_is_at_infinity(group, point.get()) || EC_POINT_is_on_curve(group, point.get(), ctx.get()) != 1)
        return nullptr;
    return point;
}

std::vector<uint8_t> ov_ec_point_encode(const EC_POINT* point, bool compressed)
{
    std::vector<uint8_t> out(compressed ? 33 : 65);
    OvBnCtx ctx(BN_CTX_new());
    auto form = compressed ? POINT_CONVERSION_COMPRESSED : POINT_CONVERSION_UNCOMPRESSED;
    size_t n = EC_POINT_point2oct(ov_ec_group(), point, form, out.data(), out.size(), ctx.get());
    if (n != out.size()) return {};
    return out;
}

bool ov_ec_pub_add_tweak(const uint8_t* pub33, const uint8_t* tweak32, uint8_t* out33)
{
    const EC_GROUP* group = ov_ec_group();
    OvPoint parent = ov_ec_point_decode(pub33, 33);
    OvBn tweak = ov_ec_bn_from_bytes(tweak32, 32);
    OvBn one(BN_new());
    OvBnCtx ctx(BN_CTX_new());
    OvPoint sum(EC_POINT_new(group));
    if (!parent || !tweak || !one || !ctx || !sum || !BN_one(one.get())) return false;
    if (BN_cmp(tweak.get(), ov_ec_order()) >= 0) return false;
    // tweak·G + 1·parent in one multi-scalar multiplication (variable time, generator table).
    if (!EC_POINT_mul(group, sum.get(), tweak.get(), parent.get(), one.get(), ctx.get())) return false;
    if (EC_POINT_is_at_infinity(group, sum.get())) return false;
    return EC_POINT_point2oct(group, sum.get(), POINT_CONVERSION_COMPRESSED, out33, 33, ctx.get()) == 33;
}
