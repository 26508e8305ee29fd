#include "base/secure.h"

#include <openssl/crypto.h>

void ov_wipe(void* p, size_t n)
{
    if (p && n) OPENSSL_cleanse(p, n);
}

void ov_wipe(std::string& s)
{
    // Cleanse the whole capacity: a shorter value may have replaced a longer secret.
    s.resize(s.capacity());
    ov_wipe(s.data(), s.size());
    s.clear();
}

void ov_wipe(std::vector<uint8_t>& b)
{
    b.resize(b.capacity());
    ov_wipe(b.data(), b.size());
    b.clear();
}
