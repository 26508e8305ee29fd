// The wallet layer's test seams: the operating-system calls behind bringing Kelvo forward,
// the connect handshake's wait, the wallet file's replace step and the identity-key cache.
// Production code never calls these; the module headers carry only the product API.
#pragma once

#include <string>

// The operating-system calls behind ov_kelvo_show_wallet_app; the platform layer unless a test
// routes them elsewhere. A null member means the platform's own function.
struct OvKelvoAppOps {
    std::string (*exe_path)() = nullptr;
    bool (*raise_window)(const std::string& window_class) = nullptr;
    bool (*start_program)(const std::string& exe, const std::string& work_dir) = nullptr;
};
// Installs the operations (nullptr restores the platform layer); the record must outlive every
// call that may still read it. Any thread: a connect running meanwhile uses either the old or
// the new record for each call, never a torn pointer.
void ov_kelvo_set_app_ops_for_test(const OvKelvoAppOps* ops);

// Replaces the wait before each read of Kelvo's reply (nullptr restores the steady-clock sleep).
using OvKelvoConnectWait = void (*)(int interval_ms);
void ov_kelvo_connect_set_wait_for_test(OvKelvoConnectWait wait);

// Routes ov_kelvo_replace_file through fn (nullptr restores the platform layer).
using OvKelvoReplaceFn = bool (*)(const std::string& from, const std::string& to);
void ov_kelvo_set_replace_for_test(OvKelvoReplaceFn fn);

// Empties the identity-key cache. Takes the identity cache mutex.
void ov_identity_cache_clear_for_test();
