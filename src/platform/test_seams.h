// The platform layer's test seams. Production code never calls these. Any thread.
#pragma once

#include <string>

using OvPlatformUrlRecorder = void (*)(const std::string& url);
// While set, ov_platform_open_url hands each address it accepts to the recorder instead of
// the shell (null restores the shell).
void ov_platform_record_urls_for_test(OvPlatformUrlRecorder recorder);
