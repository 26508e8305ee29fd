// Shared set-up for the wallet store tests: a fresh LOCALAPPDATA per test (so the data folder
// is empty), the process-wide registry, held and hook state put back to program start, and
// small file helpers. Kelvo's files are laid out by the tests themselves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "base/data_dir.h"
#include "base/held.h"
#include "base/hooks.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "wallet/file_io.h"
#include "wallet/registry.h"
#include "wallet/registry_lock.h"
#include "wallet/test_seams.h"

inline std::string zt_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void zt_write(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool zt_exists(const std::string& path)
{
    return ov_kelvo_file_exists(path);
}

// Puts every piece of process-wide state this suite touches back to program start.
inline void zt_reset_store_state()
{
    ov_kelvo_app_mode = false;
    ov_kelvo_app_name.clear();
    ov_kelvo_app_instance.clear();
    ov_kelvo_set_status_hook(nullptr);
    ov_kelvo_set_log_hook(nullptr);
    ov_kelvo_set_replace_for_test(nullptr);
    ov_kelvo_registry_set_lock_timeout_ms(2000);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id.clear();
    ov_kelvo_hd = false;
    ov_kelvo_mnemonic.clear();
    ov_kelvo_backup = false;
    ov_kelvo_main_priv.clear();
    ov_kelvo_main_pub.clear();
    ov_kelvo_main_address.clear();
    ov_kelvo_identity_pub.clear();
    ov_kelvo_identity_address.clear();
    ov_kelvo_paymail_alias.clear();
    ov_kelvo_ord_avatar.clear();
    ov_kelvo_recv = {};
    ov_kelvo_show_index = 0;
    ov_kelvo_owned_ords.clear();
    ov_kelvo_contacts.clear();
    ov_kelvo_file_key = {};
    ov_kelvo_file_key_held = false;
}

// Status lines that reached the status hook (any thread).
inline std::mutex zt_status_mutex;
inline std::string zt_status_seen;
inline void zt_status_collect(const std::string& text)
{
    std::lock_guard<std::mutex> guard(zt_status_mutex);
    zt_status_seen += text;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<OvScratchDir>();
        ASSERT_FALSE(scratch_->path.empty());
        ov_platform_setenv("LOCALAPPDATA", scratch_->path.c_str());
        data_ = ov_base_dir();
        zt_reset_store_state();
        std::lock_guard<std::mutex> guard(zt_status_mutex);
        zt_status_seen.clear();
    }
    void TearDown() override
    {
        zt_reset_store_state();
        scratch_.reset();
    }
    std::string path(const std::string& rel) const { return data_ + "/" + rel; }

    OvEnvRestore env_{"LOCALAPPDATA"};
    std::unique_ptr<OvScratchDir> scratch_;
    std::string data_;
};
