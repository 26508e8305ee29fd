// The family data folder under which every local file of the program lives.
#pragma once

#include <string>

// LOCALAPPDATA (or "." when unset or empty) joined with "Orvanet" by the native separator;
// the folder is created on every call, a failure to create is not reported.
std::string ov_base_dir();
