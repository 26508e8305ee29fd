#include "support/test_data.h"

std::string ov_test_data_path(const std::string& name)
{
    return std::string(ZT_TEST_DATA_DIR) + "/" + name;
}
