// Inbox files: other applications of the family tell the wallet about inscriptions and token
// outputs that arrived at one of its addresses, one JSON array per address in
// <data>/ord_inbox. This program only reads them: new origins join the owned list, owned
// ones get their empty fields filled, and token entries seed the content and name cache.
#pragma once

#include "chain/hash.h"

#include <string>

// <data>/ord_inbox/<40 lower-case hex digits of the hash160>.json; creates nothing.
std::string ov_kelvo_inbox_path(const OvHash160& hash160);
// Merges the inbox file of every watch address into the owned list and saves the wallet once
// when it changed. An element whose members have another JSON type than text is skipped; a
// file that is not a JSON array adds nothing. Caller holds ov_kelvo_state_lock with the wallet
// loaded.
void ov_kelvo_ingest_inbox();
