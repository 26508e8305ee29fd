// The Windows build against the Win32 stand-in Kelvo.exe (tests/kelvo_standin): Kelvo's window
// is found by its class and raised, or Kelvo.exe is started through the shell, with the real
// platform layer and the wallet file under the system's data protection.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "connect_fixture.h"
#include "support/child_process.h"
#include "wallet/json_io.h"

namespace fs = std::filesystem;

namespace {

std::string standin_exe()
{
    const std::string exe = ov_platform_exe_path();
    return exe.substr(0, exe.find_last_of("/\\")) + "\\kelvo_standin\\Kelvo.exe";
}

std::string program_path_in_test;
std::string test_exe()
{
    return program_path_in_test;
}
// Only the program's own path is routed; the window and the shell are the system's.
const OvKelvoAppOps path_only_ops = {test_exe, nullptr, nullptr};

class Win32ConnectTest : public ConnectTest {
protected:
    void SetUp() override
    {
        ConnectTest::SetUp();
        app_ = scratch_->join("app");
        fs::create_directories(fs::u8path(app_));
        program_path_in_test = app_ + "\\ZelmarTovani.exe";
        ov_kelvo_set_app_ops_for_test(&path_only_ops);
        // Real waits: the stand-in is another process.
        ov_kelvo_connect_set_wait_for_test(nullptr);
        ov_kelvo_connect_set_poll(25, 800);
        seal_w1();
    }

    // w1 as Kelvo keeps it: sealed for the current user with the system's data protection.
    void seal_w1()
    {
        const std::string plain = nlohmann::json({{"mnemonic", ZT_MNEMONIC_1}}).dump();
        ASSERT_TRUE(ov_kelvo_rest1_save(wallet_file("w1"), plain));
        const std::string sealed = zt_read(wallet_file("w1"));
        ASSERT_NE(sealed.find("OV-REST1"), std::string::npos);
        ASSERT_EQ(sealed.find("abandon"), std::string::npos);
    }

    std::string log() const { return zt_read(path("kelvo_standin.log")); }

    // Waits for the stand-in started through the shell to end, so its folder can go.
    void wait_for_standin_exit()
    {
        const std::string text = log();
        const size_t at = text.find("pid=");
        ASSERT_NE(at, std::string::npos) << text;
        const DWORD pid = static_cast<DWORD>(std::stoul(text.substr(at + 4)));
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (!process) return;  // already gone
        EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
        CloseHandle(process);
    }

    std::string app_;
};

} // namespace

TEST_F(Win32ConnectTest, RaisesTheMinimisedKelvoWindow)
{
    OvTestChild kelvo;
    ASSERT_TRUE(ov_test_child_start(standin_exe(), {"approve", "w1", "minimized"}, kelvo)) << standin_exe();
    std::string line;
    ASSERT_TRUE(ov_test_child_read_line(kelvo, line));
    ASSERT_EQ(line, "ready");

    // No Kelvo.exe beside the program: only the raised window can answer.
    EXPECT_EQ(ov_kelvo_connect(), "success");
    EXPECT_EQ(ov_test_child_wait(kelvo), 0);
    EXPECT_NE(log().find(" iconic=0"), std::string::npos) << log();
    EXPECT_EQ(ov_kelvo_read_bind_id(), "w1");
    EXPECT_FALSE(held_address().empty());
    EXPECT_EQ(zt_status(), "Waiting for Kelvo to approve this app...\nConnected to Kelvo wallet Alpha\n");
}

TEST_F(Win32ConnectTest, StartsKelvoWhereItIsFound)
{
    const std::vector<std::pair<const char*, bool>> cases = {{"beside the program", true}, {"folder above", false}};
    for (const auto& [name, beside] : cases) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        const std::string folder = beside ? app_ : scratch_->path;
        fs::copy_file(fs::u8path(standin_exe()), fs::u8path(folder + "\\Kelvo.exe"));
        zt_write(folder + "\\kelvo_scenario.txt", "approve w1\r\n");

        EXPECT_EQ(ov_kelvo_connect(), "success");
        wait_for_standin_exit();
        const std::string text = log();
        // The Kelvo.exe found runs in the program's folder, also the one from the folder above.
        EXPECT_NE(text.find(" exe=" + folder + "\\Kelvo.exe cwd=" + app_ + "\n"), std::string::npos) << text;
        EXPECT_EQ(ov_kelvo_read_bind_id(), "w1");
        EXPECT_FALSE(held_address().empty());
    }
}

TEST_F(Win32ConnectTest, DeniedThroughTheStartedKelvo)
{
    fs::copy_file(fs::u8path(standin_exe()), fs::u8path(app_ + "\\Kelvo.exe"));
    zt_write(app_ + "\\kelvo_scenario.txt", "deny");
    EXPECT_EQ(ov_kelvo_connect(), OV_CONNECT_DENIED);
    wait_for_standin_exit();
    EXPECT_EQ(ov_kelvo_read_bind_id(), "");
}

TEST_F(Win32ConnectTest, NoKelvoAnywhereFailsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ov_kelvo_connect(), OV_CONNECT_NO_KELVO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // not the 20 s of polls
    EXPECT_TRUE(request_files().empty());
}
#endif
