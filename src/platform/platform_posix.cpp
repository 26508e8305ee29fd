// POSIX implementation of the platform layer (to be completed).
#include "platform/platform.h"

// POSIX narrow texts are taken to be UTF-8 already.
std::string ov_platform_ansi_to_utf8(const std::string& ansi)
{
    return ansi;
}
