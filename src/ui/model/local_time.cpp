/*
 * Converts Unix seconds to local time text, and gives "" when time_t narrows the value, conversion
 * fails, or the formatted text fills the 64-byte buffer.
 */
#include "ui/model/local_time.h"

#include <ctime>

std::string ui_local_time_text(int64_t t, const char* format)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    if (static_cast<int64_t>(tt) != t) return "";
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &tt) != 0) return "";
#else
    if (localtime_r(&tt, &tm) == nullptr) return "";
#endif
    char buf[64];
    if (std::strftime(buf, sizeof buf, format, &tm) == 0) return "";
    return buf;
}
