// What the window thread may know of the held wallet without waiting for it: an immutable
// snapshot (connected, HD flag, handle, public key, main address, display balance, the last
// wallet status) that the code holding ov_kelvo_state_lock republishes whenever those values
// change. Readers copy a shared pointer under a small mutex of its own, which no one holds
// for longer than that copy, so a worker stalled on the network with the state lock held
// never stalls a reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The status refresh's answer to the user interface.
struct WalletStatus {
    bool loaded = false;              // a wallet is held
    bool hd = false;                  // the held wallet is an HD wallet
    bool refreshed = false;           // some own address has a valid coin entry, or some fetch answered
    bool several_addresses = false;   // quick mode and more than one own address
    std::string address;              // the held main address
    int64_t balance = 0;              // spendable balance, else the cached one (-1 when none)
};

struct OvKelvoHeldView {
    uint32_t generation = 0;       // ov_kelvo_wallet_generation when published
    std::string wallet_id;         // the bound id when published
    bool connected = false;        // an HD wallet is held
    bool hd = false;
    std::string handle;            // the paymail alias
    std::string pubkey;            // identity key (HD) or main key (single key); "" when none held
    std::string main_address;
    int64_t display_balance = -1;  // the wallet header's figure
    bool display_settled = false;  // display_balance was worked out for this wallet and address
    WalletStatus last_status;
    bool status_known = false;     // a status refresh has finished for this wallet
};

// The snapshot in force (never null). Any thread; never takes ov_kelvo_state_lock.
std::shared_ptr<const OvKelvoHeldView> ov_kelvo_held_view();
// Publishes the held values as they are now. The display balance is the cached balance when
// there is one; otherwise the previous figure stays while the same wallet and main
// address are held, else -1. The last status stays for the same wallet and generation.
// Caller holds ov_kelvo_state_lock.
void ov_kelvo_held_view_publish();
// Publishes the held values with a worked-out display balance. Caller holds ov_kelvo_state_lock.
void ov_kelvo_held_view_set_display(int64_t balance);
// Publishes the held values with the answer of a finished status refresh. Caller holds
// ov_kelvo_state_lock.
void ov_kelvo_held_view_set_status(const WalletStatus& status);
