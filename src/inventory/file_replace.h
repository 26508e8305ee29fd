// Whole-file replacement for the inventory's files: the bytes go to a temporary file whose
// name no other writer (thread or process) picks at the same moment, then replace the target
// in one step, so a reader sees the old file or the new one, never a short one. No lock.
#pragma once

#include <string>

// True when the target now holds the bytes; on false the old target stays and the temporary
// file is removed.
bool ov_kelvo_replace_with(const std::string& path, const std::string& bytes);
