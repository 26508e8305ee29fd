// Raw file helpers on narrow paths (the ANSI code page on Windows): whole-file reads sized
// up front so a secret never passes through a growing buffer, plain writes, and the wallet
// file's atomic replace through its ".ovnew" side file.
#pragma once

#include <string>

enum class OvFileRead { ok, missing, failed };

// The whole file as raw bytes; out is wiped and replaced only on success. No lock.
bool ov_kelvo_read_file(const std::string& path, std::string& out);
// As ov_kelvo_read_file, telling a missing file apart from one that exists but cannot be read.
OvFileRead ov_kelvo_read_file_status(const std::string& path, std::string& out);
// Writes the bytes in place (truncating or creating); true when all were written and flushed.
bool ov_kelvo_write_file(const std::string& path, const std::string& bytes);
// Writes path + ".ovnew", then replaces path with it in one step. On a failed replace the old
// file stays intact and the side file is kept (it may be the only copy of the new content).
bool ov_kelvo_atomic_write(const std::string& path, const std::string& bytes);
// Replaces `to` by `from` in one step through the platform layer; the old `to` stays intact
// when it fails.
bool ov_kelvo_replace_file(const std::string& from, const std::string& to);
// True when something exists at the path; an error while testing counts as absent.
bool ov_kelvo_file_exists(const std::string& path);
// Removes the file; false when it could not be removed.
bool ov_kelvo_remove_file(const std::string& path);
// The folder part of a path ('/' or '\\' as separator); "" when there is none.
std::string ov_kelvo_parent_dir(const std::string& path);
