// Bringing Kelvo in front of the user for a connect request: raise its window when it runs,
// otherwise start Kelvo.exe from this program's folder or the folder above it.
#pragma once

#include <string>

constexpr const char* OV_KELVO_WINDOW_CLASS = "OrvanetKelvoShell";
constexpr const char* OV_KELVO_EXE_NAME = "Kelvo.exe";

enum class OvKelvoShown {
    raised,       // Kelvo's window was found and brought to the front
    started,      // Kelvo.exe was started
    not_found,    // no window, and no Kelvo.exe beside this program or in the folder above
    start_failed, // Kelvo.exe is there but the shell would not start it
};

// The operating-system calls behind ov_kelvo_show_wallet_app; the platform layer unless a test
// routes them elsewhere. A null member means the platform's own function.
struct OvKelvoAppOps {
    std::string (*exe_path)() = nullptr;
    bool (*raise_window)(const std::string& window_class) = nullptr;
    bool (*start_program)(const std::string& exe, const std::string& work_dir) = nullptr;
};
// Tests only: installs the operations (nullptr restores the platform layer). Not thread-safe:
// call while no connect runs.
void ov_kelvo_set_app_ops_for_test(const OvKelvoAppOps* ops);

// The Kelvo.exe that would be started: (this program's folder)/Kelvo.exe when it is a file,
// else (the folder above)/Kelvo.exe when that is; "" when neither. No lock.
std::string ov_kelvo_find_wallet_app();
// Raises Kelvo's window, else starts the Kelvo.exe found above with this program's folder as
// working folder (also when it was found in the folder above). No lock.
OvKelvoShown ov_kelvo_show_wallet_app_result();
// True when Kelvo's window was raised or Kelvo.exe was started. No lock.
bool ov_kelvo_show_wallet_app();
