// Where the fixtures of tests/data are.
#pragma once

#include <string>

// tests/data joined with a file name. The folder is compiled into test_data.cpp alone, so that
// the other test sources do not carry the clone's path and a clone elsewhere reuses their
// compiled objects from the shared compiler cache.
std::string ov_test_data_path(const std::string& name);
// The file in which the sandbox chain's CTest fixture writes its endpoints.
std::string ov_test_sandbox_endpoints_file();
