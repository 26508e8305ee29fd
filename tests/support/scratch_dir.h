// Test scaffolding: a fresh folder that is removed afterwards, and environment variables and
// the working folder put back as they were, whatever the test did.
#pragma once

#include <string>

// A new empty folder under the system's temporary folder, removed with its content at scope end.
struct OvScratchDir {
    std::string path;  // native separators, no trailing separator; empty when creation failed
    OvScratchDir();
    ~OvScratchDir();
    OvScratchDir(const OvScratchDir&) = delete;
    OvScratchDir& operator=(const OvScratchDir&) = delete;
    // path joined with a relative name by the native separator.
    std::string join(const std::string& name) const;
};

// Restores one environment variable (set, empty or unset) at scope end.
struct OvEnvRestore {
    std::string name;
    bool was_set = false;
    std::string value;
    explicit OvEnvRestore(const std::string& variable);
    ~OvEnvRestore();
};

// Restores the working folder at scope end.
struct OvCwdRestore {
    std::string saved;
    OvCwdRestore();
    ~OvCwdRestore();
};

// Reads a whole file as bytes; "" when it cannot be read.
std::string ov_test_read_file(const std::string& path);
// Writes a whole file, creating missing parent folders; false on failure.
bool ov_test_write_file(const std::string& path, const std::string& bytes);
