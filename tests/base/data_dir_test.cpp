/*
 * Tests ov_base_dir, which appends the separator and "Orvanet" to LOCALAPPDATA, or to "." when
 * that is unset or empty. It creates the folder and any missing parents. When the folder cannot be
 * made, it still returns the path. Each test runs in a fresh scratch working folder.
 */
#include "base/data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh working folder with LOCALAPPDATA put back afterwards.
class DataDir : public ::testing::Test {
protected:
    OvScratchDir dir;  // declared first: removed after the working folder has left it
    OvEnvRestore local{"LOCALAPPDATA"};
    OvCwdRestore cwd;
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        // A relative "." result then lands inside the scratch folder.
        fs::current_path(dir.path);
    }
    bool folder(const std::string& p)
    {
        std::error_code ec;
        // The error_code form reads a missing or unreachable path as false instead of throwing.
        return fs::is_directory(p, ec);
    }
};

} // namespace

TEST_F(DataDir, UnsetOrEmptyRootIsTheWorkingFolder)
{
    std::string expected = std::string(".") + ov_platform_sep() + "Orvanet";
    // nullptr unsets the variable and "" sets it empty; both must give the relative path.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_TRUE(ov_platform_setenv("LOCALAPPDATA", value));
        EXPECT_EQ(ov_base_dir(), expected);
        EXPECT_TRUE(folder(dir.join("Orvanet")));
    }
}

TEST_F(DataDir, RootIsUsedUnchangedAndMissingParentsAreCreated)
{
    char sep = ov_platform_sep();
    struct Case {
        std::string root;
        std::string expected;
    };
    // None of these nested folders exist yet, so every level must be created.
    std::string deep = dir.join(std::string("Users") + sep + "u" + sep + "AppData" + sep + "Local");
    std::vector<Case> cases = {
        {deep, deep + sep + "Orvanet"},
        {deep + sep, deep + sep + sep + "Orvanet"},  // a trailing separator is kept
        {dir.join("other"), dir.join("other") + sep + "Orvanet"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ov_platform_setenv("LOCALAPPDATA", c.root.c_str()));
        EXPECT_EQ(ov_base_dir(), c.expected);
        EXPECT_TRUE(folder(c.expected)) << c.expected;
    }
}

TEST_F(DataDir, AFolderThatCannotBeMadeIsStillReturned)
{
    // A plain file where the root folder should be makes folder creation fail.
    std::string blocker = dir.join("file");
    ASSERT_TRUE(ov_test_write_file(blocker, "x"));
    ASSERT_TRUE(ov_platform_setenv("LOCALAPPDATA", blocker.c_str()));
    std::string got;
    // A failed creation neither throws nor changes the returned path.
    EXPECT_NO_THROW(got = ov_base_dir());
    EXPECT_EQ(got, blocker + ov_platform_sep() + "Orvanet");
    EXPECT_FALSE(folder(got));
}
