// What every fuzz program shares. zt_fuzz_init (from LLVMFuzzerInitialize) makes a scratch
// folder and points every place the library writes into it (the data folder and the
// protection key's folder), puts settings in force that name only a closed loopback port, and
// hooks every libcurl handle so that any name lookup or socket is refused: no input can make
// a target reach a network or write outside its scratch folder. The working folder stays (it
// holds libFuzzer's corpus and findings); the one relative path the library knows, the legacy
// label registry, is only read, and tools/fuzz.sh runs each program in a folder of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The fixed per-user protection key and wallet file key of the fuzz programs, so that the
// committed "OV-REST1" and "OV-LOCK1" seeds open (tools/fixtures/make_fuzz_seeds.py seals
// them with the same bytes).
constexpr uint8_t kZtFuzzProtectKeyByte = 0x5a;
constexpr uint8_t kZtFuzzFileKeyByte = 0x3c;

// Once per process; later calls do nothing.
void zt_fuzz_init();
// The scratch folder (LOCALAPPDATA of the library).
const std::string& zt_fuzz_scratch();
// The input as text.
std::string zt_fuzz_text(const uint8_t* data, size_t size);
// Replaces the file with the bytes, creating its folder; aborts when it cannot, since a target
// that cannot place its input would fuzz nothing.
void zt_fuzz_write(const std::string& path, const std::string& bytes);

// A broken property is a finding like a crash: libFuzzer keeps the input that broke it.
#define ZT_FUZZ_CHECK(cond)                                                                   \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
