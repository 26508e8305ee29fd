#include "chain/keys.h"

#include "base/held.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/bip39_words.h"
#include "chain/ec.h"
#include "chain/hash.h"
#include "chain/hex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMnemonicWords = 12;

void wipe_node(OvKelvoNode& node)
{
    ov_wipe(node.key);
    ov_wipe(node.chain_code);
}

void wipe_chain_node(OvKelvoChainNode& slot)
{
    ov_wipe(slot.priv);
    ov_wipe(slot.chain);
    ov_wipe(slot.pub);
    slot.prefix = {};
    slot.last_used = 0;
    slot.valid = false;
}

void wipe_chain_nodes()
{
    for (OvKelvoChainNode& slot : ov_kelvo_seed_cache.chain_nodes) wipe_chain_node(slot);
    ov_kelvo_seed_cache.chain_node_clock = 0;
}

void wipe_outputs(std::string& priv_hex, std::string& pub_hex, std::string& address)
{
    ov_wipe(priv_hex);
    ov_wipe(pub_hex);
    ov_wipe(address);
}

// Position of a word in the list, -1 when it is not there. The list is sorted (a test holds
// it to that), so a binary search finds exact byte matches.
int bip39_word_index(const std::string& word)
{
    const char* const* first = ov_kelvo_bip39_words;
    const char* const* last = ov_kelvo_bip39_words + 2048;
    const char* const* it = std::lower_bound(first, last, word, [](const char* entry, const std::string& w) {
        return w.compare(entry) > 0;
    });
    if (it == last || word.compare(*it) != 0) return -1;
    return static_cast<int>(it - first);
}

// Looks up a finished word and records its value; false when it is not a list word or when it
// would be a thirteenth word (the check fails either way).
bool take_word(std::string& word, std::array<uint16_t, kMnemonicWords>& values, size_t& count)
{
    int index = bip39_word_index(word);
    ov_wipe(word.data(), word.size());
    word.clear();
    if (index < 0 || count == kMnemonicWords) return false;
    values[count++] = static_cast<uint16_t>(index);
    return true;
}

// Splits on space and tab, lower-cases ASCII letters and collects the word values.
bool mnemonic_word_values(const std::string& mnemonic, std::array<uint16_t, kMnemonicWords>& values)
{
    std::string word;
    word.reserve(mnemonic.size());  // no reallocation may leave a copy of mnemonic bytes behind
    OvWipeStrings wipe{{&word}};
    size_t count = 0;
    for (char c : mnemonic) {
        if (c == ' ' || c == '\t') {
            if (!word.empty() && !take_word(word, values, count)) return false;
            continue;
        }
        word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (!word.empty() && !take_word(word, values, count)) return false;
    return count == kMnemonicWords;
}

// a + b mod n for 32-byte numbers, refusing a >= n, b >= n and a zero sum.
bool add_mod_order(const uint8_t* a32, const uint8_t* b32, uint8_t* out32)
{
    const BIGNUM* n = ov_ec_order();
    OvBn a = ov_ec_bn_from_bytes(a32, 32);
    OvBn b = ov_ec_bn_from_bytes(b32, 32);
    OvBn sum(BN_new());
    if (!a || !b || !sum) return false;
    if (BN_cmp(a.get(), n) >= 0 || BN_cmp(b.get(), n) >= 0) return false;
    if (!BN_mod_add_quick(sum.get(), a.get(), b.get(), n)) return false;
    if (BN_is_zero(sum.get())) return false;
    return BN_bn2binpad(sum.get(), out32, 32) == 32;
}

// One child step. parent_pub33 is the parent's compressed public key; it is read only for a
// non-hardened index, so callers that hold it already (the chain-node cache) skip a point
// multiplication.
bool ckd_priv_step(const uint8_t* parent_key, const uint8_t* parent_chain, const uint8_t* parent_pub33,
                   uint32_t index, OvKelvoNode& child, uint8_t* tweak_out = nullptr)
{
    uint8_t data[37];
    if (index >= OV_KELVO_HARDENED) {
        data[0] = 0x00;
        std::memcpy(data + 1, parent_key, 32);
    } else {
        std::memcpy(data, parent_pub33, 33);
    }
    data[33] = static_cast<uint8_t>(index >> 24);
    data[34] = static_cast<uint8_t>(index >> 16);
    data[35] = static_cast<uint8_t>(index >> 8);
    data[36] = static_cast<uint8_t>(index);
    std::array<uint8_t, 64> mac{};
    OvKelvoNode next;
    bool ok = ov_hmac_sha512(parent_chain, 32, data, sizeof(data), mac) &&
              add_mod_order(mac.data(), parent_key, next.key.data());
    if (ok) {
        std::memcpy(next.chain_code.data(), mac.data() + 32, 32);
        child = next;
        if (tweak_out) std::memcpy(tweak_out, mac.data(), 32);
    }
    ov_wipe(data, sizeof(data));
    ov_wipe(mac);
    wipe_node(next);
    return ok;
}

// Private key hex, public key hex and address of a node; all empty on failure.
bool node_outputs(const OvKelvoNode& node, std::string& priv_hex, std::string& pub_hex, std::string& address)
{
    priv_hex = ov_kelvo_hex_encode(node.key.data(), node.key.size());
    if (ov_kelvo_pub_from_priv(priv_hex, pub_hex)) address = ov_kelvo_address_from_pub(pub_hex);
    if (!address.empty()) return true;
    wipe_outputs(priv_hex, pub_hex, address);
    return false;
}

// A non-hardened child of a cached chain node. Its public key is the parent's plus IL·G: IL is
// computable from the parent's public key and chain code, so the multiplication may take the
// faster variable-time path instead of a constant-time k·G on the child's secret key.
bool derive_normal_child(const OvKelvoChainNode& parent, uint32_t index, std::string& priv_hex,
                         std::string& pub_hex, std::string& address)
{
    OvKelvoNode child;
    uint8_t tweak[32];
    uint8_t pub[33];
    bool ok = ov_ec_priv_in_range(parent.priv.data()) &&
              ckd_priv_step(parent.priv.data(), parent.chain.data(), parent.pub.data(), index, child, tweak) &&
              ov_ec_pub_add_tweak(parent.pub.data(), tweak, pub);
    if (ok) {
        priv_hex = ov_kelvo_hex_encode(child.key.data(), child.key.size());
        pub_hex = ov_kelvo_hex_encode(pub, sizeof(pub));
        address = ov_kelvo_address_from_pub(pub_hex);
        ok = !address.empty();
    }
    if (!ok) wipe_outputs(priv_hex, pub_hex, address);
    ov_wipe(tweak, sizeof(tweak));
    wipe_node(child);
    return ok;
}

// Makes the master node of the held mnemonic available, running the key stretching only when
// the seed is not cached yet.
bool ensure_master()
{
    OvKelvoSeedCache& cache = ov_kelvo_seed_cache;
    if (cache.master_valid) return true;
    if (ov_kelvo_mnemonic.empty()) return false;
    if (!cache.seed_valid) {
        if (!ov_kelvo_bip39_seed(ov_kelvo_mnemonic, "", cache.seed)) return false;
        cache.seed_valid = true;
    }
    OvKelvoNode master;
    if (!ov_kelvo_bip32_master(cache.seed.data(), cache.seed.size(), master)) {
        ov_kelvo_seed_cache_clear();
        return false;
    }
    cache.master_priv = master.key;
    cache.master_chain = master.chain_code;
    wipe_node(master);
    // Chain nodes of an earlier master must never serve the new one.
    wipe_chain_nodes();
    cache.master_valid = true;
    return true;
}

// The slot to refill: an empty one if any, else the least recently used.
OvKelvoChainNode& chain_node_victim()
{
    OvKelvoChainNode* victim = nullptr;
    for (OvKelvoChainNode& slot : ov_kelvo_seed_cache.chain_nodes) {
        if (!slot.valid) return slot;
        if (!victim || slot.last_used < victim->last_used) victim = &slot;
    }
    return *victim;
}

// The cached node at the path's first four indices, derived from the master node on a miss.
// Null when a step fails; the cache is then as it was.
const OvKelvoChainNode* chain_node(const OvKelvoPath& path)
{
    OvKelvoSeedCache& cache = ov_kelvo_seed_cache;
    const std::array<uint32_t, 4> prefix = {path[0], path[1], path[2], path[3]};
    for (OvKelvoChainNode& slot : cache.chain_nodes) {
        if (slot.valid && slot.prefix == prefix) {
            slot.last_used = ++cache.chain_node_clock;
            return &slot;
        }
    }
    OvKelvoNode node;
    node.key = cache.master_priv;
    node.chain_code = cache.master_chain;
    uint8_t pub[33];
    bool ok = true;
    for (uint32_t index : prefix) ok = ok && ov_kelvo_bip32_ckd_priv(node, index, node);
    ok = ok && ov_ec_pub_from_priv(node.key.data(), pub);
    if (!ok) {
        wipe_node(node);
        return nullptr;
    }
    OvKelvoChainNode& slot = chain_node_victim();
    wipe_chain_node(slot);
    slot.prefix = prefix;
    slot.priv = node.key;
    slot.chain = node.chain_code;
    std::memcpy(slot.pub.data(), pub, sizeof(pub));
    slot.last_used = ++cache.chain_node_clock;
    slot.valid = true;
    wipe_node(node);
    return &slot;
}

} // namespace

bool ov_kelvo_mnemonic_entropy(const std::string& mnemonic, std::array<uint8_t, 16>& entropy)
{
    std::array<uint16_t, kMnemonicWords> values{};
    uint8_t bits[17] = {};  // 132 bits: 128 of entropy, then the 4-bit checksum
    OvHash256 digest{};
    bool ok = mnemonic_word_values(mnemonic, values);
    if (ok) {
        for (size_t w = 0; w < kMnemonicWords; ++w) {
            for (int b = 10; b >= 0; --b) {
                size_t pos = w * 11 + static_cast<size_t>(10 - b);
                if (values[w] >> b & 1) bits[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
            }
        }
        digest = ov_sha256(bits, 16);
        ok = (digest[0] & 0xf0) == (bits[16] & 0xf0);
    }
    if (ok) std::memcpy(entropy.data(), bits, 16);
    ov_wipe(values.data(), sizeof(values));
    ov_wipe(bits, sizeof(bits));
    ov_wipe(digest);
    return ok;
}

bool ov_kelvo_mnemonic_valid()
{
    std::array<uint8_t, 16> entropy{};
    bool ok = ov_kelvo_mnemonic_entropy(ov_kelvo_mnemonic, entropy);
    ov_wipe(entropy);
    return ok;
}

bool ov_kelvo_bip39_seed(const std::string& mnemonic, const std::string& passphrase, std::array<uint8_t, 64>& seed)
{
    std::string salt = "mnemonic" + passphrase;
    OvWipeStrings wipe{{&salt}};
    int ok = PKCS5_PBKDF2_HMAC(mnemonic.data(), static_cast<int>(mnemonic.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                               2048, EVP_sha512(), static_cast<int>(seed.size()), seed.data());
    if (ok == 1) return true;
    ov_wipe(seed);
    return false;
}

bool ov_kelvo_bip32_master(const uint8_t* seed, size_t len, OvKelvoNode& master)
{
    static const char kKey[] = "Bitcoin seed";
    std::array<uint8_t, 64> mac{};
    bool ok = ov_hmac_sha512(reinterpret_cast<const uint8_t*>(kKey), sizeof(kKey) - 1, seed, len, mac);
    if (ok) {
        std::memcpy(master.key.data(), mac.data(), 32);
        std::memcpy(master.chain_code.data(), mac.data() + 32, 32);
    }
    ov_wipe(mac);
    return ok;
}

bool ov_kelvo_bip32_ckd_priv(const OvKelvoNode& parent, uint32_t index, OvKelvoNode& child)
{
    if (!ov_ec_priv_in_range(parent.key.data())) return false;
    uint8_t pub[33] = {};
    if (index < OV_KELVO_HARDENED && !ov_ec_pub_from_priv(parent.key.data(), pub)) return false;
    return ckd_priv_step(parent.key.data(), parent.chain_code.data(), pub, index, child);
}

bool ov_kelvo_derive_from(const OvKelvoNode& root, const OvKelvoPath& path, std::string& priv_hex,
                          std::string& pub_hex, std::string& address)
{
    wipe_outputs(priv_hex, pub_hex, address);
    OvKelvoNode node = root;
    bool ok = true;
    for (uint32_t index : path) ok = ok && ov_kelvo_bip32_ckd_priv(node, index, node);
    ok = ok && node_outputs(node, priv_hex, pub_hex, address);
    wipe_node(node);
    return ok;
}

bool ov_kelvo_derive(const OvKelvoPath& path, std::string& priv_hex, std::string& pub_hex, std::string& address)
{
    wipe_outputs(priv_hex, pub_hex, address);
    if (!ensure_master()) return false;
    const OvKelvoChainNode* parent = chain_node(path);
    if (!parent) return false;
    if (path[4] >= OV_KELVO_HARDENED) {
        OvKelvoNode child;
        bool ok = ov_ec_priv_in_range(parent->priv.data()) &&
                  ckd_priv_step(parent->priv.data(), parent->chain.data(), parent->pub.data(), path[4], child) &&
                  node_outputs(child, priv_hex, pub_hex, address);
        wipe_node(child);
        return ok;
    }
    return derive_normal_child(*parent, path[4], priv_hex, pub_hex, address);
}

bool ov_kelvo_derive_account(uint32_t account, uint32_t index, std::string& priv_hex, std::string& pub_hex,
                             std::string& address)
{
    if (account > 5 || ov_kelvo_mnemonic.empty()) {
        wipe_outputs(priv_hex, pub_hex, address);
        return false;
    }
    const OvKelvoPath path = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236, OV_KELVO_HARDENED + account, 0, index};
    return ov_kelvo_derive(path, priv_hex, pub_hex, address);
}

bool ov_kelvo_derive_ord_change(uint32_t account, uint32_t chain, uint32_t index, std::string& priv_hex,
                                std::string& pub_hex, std::string& address)
{
    // The ordinals change chain is fixed; the account and chain arguments only mirror the
    // callers' view of it.
    if (ov_kelvo_mnemonic.empty()) {
        wipe_outputs(priv_hex, pub_hex, address);
        return false;
    }
    const OvKelvoPath path = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236, OV_KELVO_HARDENED + 5, 1, index};
    return ov_kelvo_derive(path, priv_hex, pub_hex, address);
}

void ov_kelvo_seed_cache_clear()
{
    OvKelvoSeedCache& cache = ov_kelvo_seed_cache;
    ov_wipe(cache.seed);
    cache.seed_valid = false;
    ov_wipe(cache.master_priv);
    ov_wipe(cache.master_chain);
    cache.master_valid = false;
    wipe_chain_nodes();
}
