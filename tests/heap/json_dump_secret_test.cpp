// The wiping dump of wallet files, watched from the heap. ov_json_dump_secret drives
// nlohmann's internal serializer with an output sink of its own; that leans on how the
// library moves the text (through the serializer's own buffers, then only into the sink), so
// this program replaces the global allocation functions and checks every heap block that
// lives and dies during a dump: none may be released, or left behind, holding a piece of the
// secret, except the one text the dump returns. A library that copied the text into a
// growing string, a temporary or a heap buffer of the serializer's would fail here.
//
// It is a test program of its own because the replaced allocation functions apply to the
// whole program; the other heap tests of the program share them (heap_watch.h).

#include "heap_watch.h"
#include "wallet/json_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Eight bytes that stand in every piece of the secret, between characters that the dump must
// escape, so the escape path carries them too. Any run of the secret (or of its escaped form)
// long enough to span one piece holds the marker whole.
constexpr char kMarker[] = "Qz7kW9vX";

// The watch for the marker.
template <typename Dump> HeapReport watch(Dump dump, std::string& result)
{
    static const std::string marker = kMarker;
    return heap_watch(marker, dump, result);
}

} // namespace

// The replacements pair malloc with free themselves. Kept out of line: inlined, GCC would see
// memory from malloc reach operator delete and warn of a mismatch that is not there.
#if defined(__GNUC__)
#define ZT_OUT_OF_LINE __attribute__((noinline))
#else
#define ZT_OUT_OF_LINE
#endif

ZT_OUT_OF_LINE void* operator new(std::size_t size)
{
    void* at = std::malloc(size ? size : 1);
    if (!at) throw std::bad_alloc();
    if (heap_watching) heap_watch_remember(at, size);
    return at;
}

// The nothrow forms too (std::stable_sort's buffer comes from them): left to the runtime, they
// would hand out blocks that the delete above frees with std::free.
ZT_OUT_OF_LINE void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    void* at = std::malloc(size ? size : 1);
    if (at && heap_watching) heap_watch_remember(at, size);
    return at;
}

ZT_OUT_OF_LINE void operator delete(void* at, const std::nothrow_t&) noexcept
{
    if (at && heap_watching) heap_watch_forget(at);
    std::free(at);
}

ZT_OUT_OF_LINE void operator delete(void* at) noexcept
{
    if (at && heap_watching) heap_watch_forget(at);
    std::free(at);
}

ZT_OUT_OF_LINE void operator delete(void* at, std::size_t) noexcept
{
    if (at && heap_watching) heap_watch_forget(at);
    std::free(at);
}

namespace {

// About 6 KB: past the serializer's 512-byte escape buffer many times over, and past the
// sink's first 1 KB so that the sink grows (and wipes what it outgrew) several times.
std::string long_secret()
{
    std::string piece = std::string(kMarker) + "\"\\\n\x01 \xc3\xa4 abandon ";
    std::string secret;
    while (secret.size() < 6000) secret += piece;
    return secret;
}

nlohmann::json wallet_with_secrets()
{
    const std::string secret = long_secret();
    return {{"mnemonic", secret},
            {"nested", {{"priv", secret}, {"list", {secret, 1, nullptr}}}},
            {std::string(kMarker) + "-as-a-key", "short"}};
}

} // namespace

TEST(JsonDumpSecret, EveryPieceOfTheSecretStaysInTheWipingSink)
{
    const nlohmann::json wallet = wallet_with_secrets();
    for (int indent : {-1, 2}) {
        const std::string expected = ov_json_dump(wallet, indent);
        std::string dumped;
        const HeapReport report = watch([&] { return ov_json_dump_secret(wallet, indent); }, dumped);
        EXPECT_EQ(dumped, expected) << "indent " << indent;
        EXPECT_EQ(report.untracked, 0u);
        EXPECT_EQ(report.released_with_secret, 0u) << "indent " << indent << ": a copy was freed unwiped";
        EXPECT_EQ(report.kept_with_secret, 0u) << "indent " << indent << ": a copy outlived the dump";
        std::fill(dumped.begin(), dumped.end(), '\0');
    }
}

// The watch itself: the library's own dump into a growing string leaves the outgrown
// buffers unwiped, and the watch must see that, or the test above proves nothing.
TEST(JsonDumpSecret, TheWatchSeesAnUnwipedCopy)
{
    const nlohmann::json wallet = wallet_with_secrets();
    std::string dumped;
    const HeapReport report = watch([&] { return wallet.dump(2); }, dumped);
    EXPECT_EQ(report.untracked, 0u);
    EXPECT_GT(report.released_with_secret, 0u);
    std::string held, returned;
    const HeapReport copy = watch([&] { held = long_secret(); return std::string(64, 'x'); }, returned);
    EXPECT_GT(copy.kept_with_secret, 0u);
}
