// Test scaffolding: starts a helper program with pipes on its standard input and output, so
// that a test can drive another process step by step (CreateProcessW / posix_spawn).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OvTestChild {
    intptr_t process = -1;  // process HANDLE or pid
    intptr_t to_child = -1; // write end of the child's standard input
    intptr_t from_child = -1; // read end of the child's standard output
    std::string pending;    // bytes read past the last returned line
};

// Starts exe (UTF-8 path) with the arguments; false when it could not be started.
bool ov_test_child_start(const std::string& exe, const std::vector<std::string>& args, OvTestChild& child);
// Blocks until the child writes one line (without its line end); false at end of output.
bool ov_test_child_read_line(OvTestChild& child, std::string& line);
// Writes text to the child's standard input; false when the pipe is closed.
bool ov_test_child_write(OvTestChild& child, const std::string& text);
// Closes the child's standard input (it sees end of file).
void ov_test_child_close_input(OvTestChild& child);
// Closes the pipes, waits for the child to end and returns its exit code (-1 on failure).
int ov_test_child_wait(OvTestChild& child);
