/*
 * Returns paths compiled in through the ZT_TEST_DATA_DIR and ZT_SANDBOX_ENDPOINTS_FILE macros.
 */
#include "support/test_data.h"

std::string ov_test_data_path(const std::string& name)
{
    return std::string(ZT_TEST_DATA_DIR) + "/" + name;
}

std::string ov_test_sandbox_endpoints_file()
{
    return ZT_SANDBOX_ENDPOINTS_FILE;
}
