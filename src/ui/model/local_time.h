// Local-time texts through strftime, with a seam for tests: the windows pass
// ui_local_time_text, tests a fixed formatter, so no test depends on the machine's zone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// t (Unix seconds) in local time through the strftime format; "" when the C library cannot
// convert it.
std::string ui_local_time_text(int64_t t, const char* format);

using UiTimeFormatter = std::function<std::string(int64_t t, const char* format)>;
