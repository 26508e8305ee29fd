// Win32 implementation of the platform layer (to be completed).
#include "platform/platform.h"

#include <windows.h>

std::string ov_platform_ansi_to_utf8(const std::string& ansi)
{
    if (ansi.empty()) return {};
    const int n = static_cast<int>(ansi.size());
    const int wide_len = MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, nullptr, 0);
    if (wide_len <= 0) return {};
    std::wstring wide(static_cast<size_t>(wide_len), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, &wide[0], wide_len);
    const int out_len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
    if (out_len <= 0) return {};
    std::string out(static_cast<size_t>(out_len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, &out[0], out_len, nullptr, nullptr);
    return out;
}
