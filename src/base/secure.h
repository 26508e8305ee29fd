// Wiping secrets: every buffer that held a mnemonic, seed or private key goes through here
// before its storage is released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Overwrites the text's bytes and empties it.
void ov_wipe(std::string& s);
// Overwrites the bytes and empties the vector.
void ov_wipe(std::vector<uint8_t>& b);
// Overwrites a fixed buffer in place.
void ov_wipe(void* p, size_t n);
template <size_t N> void ov_wipe(std::array<uint8_t, N>& a) { ov_wipe(a.data(), N); }

// Wipes the named texts when the scope ends, on every return path.
struct OvWipeStrings {
    std::vector<std::string*> targets;
    ~OvWipeStrings() { for (std::string* s : targets) ov_wipe(*s); }
};

// Wipes the named byte vectors when the scope ends.
struct OvWipeBytes {
    std::vector<std::vector<uint8_t>*> targets;
    ~OvWipeBytes() { for (std::vector<uint8_t>* b : targets) ov_wipe(*b); }
};
